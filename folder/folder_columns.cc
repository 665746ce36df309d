// Columns: the name column, the service's columns and the hidden ones appended to them, each
// item's value under a column, and the order of two items under one.
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "columns/property_values.h"
#include "file/file.h"
#include "folder/folder.h"
#include "module/host_tests.h"
#include "platform/automation.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/property_keys.h"
#include "platform/string_compare.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

namespace {

using Column = IServer::GetShellColumnsResult;

// A view list holds at most this many columns.
constexpr int kMaxViewColumns = 8;

// The column list of the process: empty until the service first answers, then never changed.
std::mutex process_columns_mutex;
std::vector<Column> process_columns;

// Guards every folder's list pointer.
std::mutex folder_columns_mutex;

// The last failed fetch of the list, which stands for the service's answer for two seconds, as
// a folder's failed enumeration does: a view asks for its columns as often as it is opened,
// and a service that cannot answer, or refuses the sign-in, is not asked again at once.
class ColumnsFailure {
 public:
  std::optional<InvokeResult> Current() {
    // The result is handed out as a copy, so the caller can go on using it after the lock is
    // released while another thread stores or clears a failure.
    const std::scoped_lock lock(mutex_);
    // Both times are whole seconds, so the wait can be shorter than two full seconds: a failure
    // stored at 10.9 is kept as 10, and at 12.0 the difference is already 2, so it has expired. An
    // expired result is not erased here; it stays until the next Store or Clear.
    if (!result_ || _difftime64(_time64(nullptr), stored_) >= 2.0) return std::nullopt;
    return result_;
  }
  void Store(const InvokeResult& result) {
    const std::scoped_lock lock(mutex_);
    result_ = result;
    stored_ = _time64(nullptr);
  }
  void Clear() {
    const std::scoped_lock lock(mutex_);
    result_.reset();
  }

 private:
  std::mutex mutex_;
  std::optional<InvokeResult> result_;
  __time64_t stored_ = 0;
};
// One instance serves every folder, so a failure met by one folder also keeps the others from
// asking until it expires.
ColumnsFailure columns_failure;

// Built anew at each call, so the title is right as soon as the localized strings have arrived.
// Fmt 1 and DataType 2 become left-aligned and kString in FrameworkFormat, and CompareChildren
// needs kString here to compare names in logical order.
Column NameColumn() {
  Column name;
  name.DefaultVisible = true;
  name.Fmt = 1;
  name.Fmtid = PKEY_ItemNameDisplay.fmtid;
  name.Pid = PKEY_ItemNameDisplay.pid;
  name.Name = COrvikTarnEZMFCFolder::GetLocalizedString(COrvikTarnEZMFCFolder::kNameColumnTitle).Str();
  name.DataType = 2;
  name.Width = 24;
  name.State = SHCOLSTATE_TYPE_STR | SHCOLSTATE_ONBYDEFAULT;
  name.FormatModifier = u"~";
  name.ContentValueColumn = true;
  return name;
}

// `data_type` is an index into kTypes of FrameworkFormat (1 numeric, 2 string) and has to agree
// with the SHCOLSTATE_TYPE_ flag in `state`.
Column HiddenColumn(const PROPERTYKEY& key, const char16_t* name, int data_type, DWORD state) {
  Column column;
  column.Fmtid = key.fmtid;
  column.Pid = key.pid;
  column.Name = name;
  column.DataType = data_type;
  column.Width = 10;
  column.State = state;
  return column;
}

// The columns the extension appends to the service's.
void AppendHiddenColumns(std::vector<Column>& columns) {
  columns.push_back(HiddenColumn(PKEY_NamespaceCLSID, u"NamespaceCLSID", 2,
                                 SHCOLSTATE_TYPE_STR | SHCOLSTATE_HIDDEN));
  // Only applications' dialogs and other hosts ask for thumbnails' cache ids.
  if (IsApplicationHost()) {
    columns.push_back(HiddenColumn(PKEY_ThumbnailCacheId, u"ThumbnailCacheId", 1,
                                   SHCOLSTATE_TYPE_INT | SHCOLSTATE_HIDDEN));
  }
}

// The framework's alignment and data type of a column record; false when out of range.
bool FrameworkFormat(const Column& record, CShellColumn& column) {
  // The record's numbers index these tables directly, so their order matters: Fmt 0, 1, 2 is
  // centre, left, right, and DataType 0, 1, 2 is date, numeric, string. Both range checks come
  // before either assignment, so a refused record leaves `column` as it was.
  static constexpr int kAlignments[] = {LVCFMT_CENTER, LVCFMT_LEFT, LVCFMT_RIGHT};
  static constexpr CShellColumn::DataType kTypes[] = {CShellColumn::kDate, CShellColumn::kNumeric,
                                                      CShellColumn::kString};
  if (record.Fmt < 0 || record.Fmt > 2) {
    OutputDebugStringW(u"GetShellColumnFormat()\n");
    return false;
  }
  if (record.DataType < 0 || record.DataType > 2) {
    OutputDebugStringW(u"GetShellColumnDataType()\n");
    return false;
  }
  column.Alignment = kAlignments[record.Fmt];
  column.Type = kTypes[record.DataType];
  return true;
}

// Null for an item that is neither a file nor a folder of this extension; callers must test for
// it. The pointer is borrowed from the item.
const ITEMDATA* ItemDataOf(const CNSEItem& item) {
  if (const auto* file = dynamic_cast<const COrvikTarnEZMFCFile*>(&item)) return &file->GetItemData();
  if (const auto* folder = dynamic_cast<const COrvikTarnEZMFCFolder*>(&item))
    return &folder->GetItemData();
  return nullptr;
}

bool IsFolderItem(const CNSEItem& item) {
  return dynamic_cast<const COrvikTarnEZMFCFolder*>(&item) != nullptr;
}

// The service's order of `a` and `b` under the column; 0 when it cannot say.
int ServiceOrder(CNSEItem& a, CNSEItem& b, const CShellColumn& column) {
  GUID data_source;
  // On failure the id has not been written, so returning here keeps an uninitialised GUID from
  // reaching the service.
  if (FAILED(COrvikTarnEZMFCFolder::GetDataSourceId(a, data_source))) return 0;
  const Server::OwnedIDList first = a.GetAbsoluteIDList();
  const Server::OwnedIDList second = b.GetAbsoluteIDList();
  int order = 0;
  if (Server::CompareTo(data_source, first, second, column.Index, order).Failed()) return 0;
  return order;
}

}  // namespace

// Looks for the list in three places in turn: this folder, the process, the service. No lock is
// held during the service call, so a slow answer does not block other threads; two of them may
// therefore both fetch the list.
HRESULT COrvikTarnEZMFCFolder::DoGetShellColumns() {
  {
    const std::scoped_lock lock(folder_columns_mutex);
    if (columns_) return S_OK;
  }
  std::vector<Column> columns;
  {
    const std::scoped_lock lock(process_columns_mutex);
    columns = process_columns;
  }
  // Empty can stand for "not fetched yet" because AppendHiddenColumns adds at least one column to
  // whatever the service gives, so a stored list is never empty.
  if (columns.empty()) {
    if (const std::optional<InvokeResult> failed = columns_failure.Current()) return failed->hr;
    GUID own_id;
    GetCLSID(&own_id);
    if (const InvokeResult result = Server::GetShellColumns(own_id, columns); result.Failed()) {
      columns_failure.Store(result);
      ProcessFailedInvokeResult(result);
      return result.hr;
    }
    AppendHiddenColumns(columns);
    const std::scoped_lock lock(process_columns_mutex);
    process_columns = columns;
  }
  auto list = std::make_unique<std::vector<Column>>(std::move(columns));
  const std::scoped_lock lock(folder_columns_mutex);
  // This may replace a list that another thread has just set, destroying the old vector. Readers
  // must therefore hold folder_columns_mutex for as long as they use an element.
  columns_ = std::move(list);
  return S_OK;
}

bool COrvikTarnEZMFCFolder::GetShellColumns() {
  if (FAILED(DoGetShellColumns())) return false;
  const std::scoped_lock lock(folder_columns_mutex);
  return columns_ != nullptr;
}

bool COrvikTarnEZMFCFolder::GetColumn(Column& record, int index) {
  if (index == 0) {
    record = NameColumn();
    return true;
  }
  if (!GetShellColumns()) return false;
  const std::scoped_lock lock(folder_columns_mutex);
  // The list is indexed without an offset, so its element 0 is never read: index 0 was answered
  // above by NameColumn. With seven elements, indices 1 to 6 give a record and 7 ends the list.
  if (!columns_ || static_cast<size_t>(index) >= columns_->size()) return false;
  record = (*columns_)[index];
  return true;
}

BOOL COrvikTarnEZMFCFolder::GetColumn(CShellColumn& column, int index) {
  if (index < 0) return FALSE;
  Column record;
  if (!GetColumn(record, index)) return FALSE;
  // Filled separately and moved at the end, so that the caller's column is unchanged whenever
  // FALSE is returned.
  CShellColumn filled;
  if (!FrameworkFormat(record, filled)) return FALSE;
  filled.DefaultVisible = record.DefaultVisible ? 1 : 0;
  filled.Key = {record.Fmtid, record.Pid};
  filled.Title = CString(record.Name);
  filled.Width = record.Width;
  filled.Index = index;
  filled.State = record.State;
  filled.FormatModifier = CString(record.FormatModifier);
  column = std::move(filled);
  return TRUE;
}

int COrvikTarnEZMFCFolder::GetColumnIndices(UINT* indices,
                                            const std::function<bool(const Column&)>& predicate) {
  if (indices == nullptr) return 0;
  int written = 0;
  Column record;
  // The walk ends at the eighth match or the first index without a record, so `indices` needs room
  // for eight. If columns 0, 2 and 5 match, it receives 0, 2, 5 and the result is 3. While the
  // service gives no list, only the name column is considered.
  for (int index = 0; written < kMaxViewColumns && GetColumn(record, index); ++index) {
    if (predicate(record)) indices[written++] = static_cast<UINT>(index);
  }
  return written;
}

int COrvikTarnEZMFCFolder::GetContentViewColumnIndices(UINT* indices) {
  return GetColumnIndices(indices, [](const Column& record) { return record.ContentValueColumn; });
}

int COrvikTarnEZMFCFolder::GetPreviewDetailsColumnIndices(UINT* indices) {
  return GetColumnIndices(indices, [](const Column& record) { return record.PreviewDetailsColumn; });
}

int COrvikTarnEZMFCFolder::GetTileViewColumnIndices(UINT* indices) {
  return GetColumnIndices(indices, [](const Column& record) { return record.TileViewColumn; });
}

int COrvikTarnEZMFCFolder::GetParentColumnIndices(CNSEItem& item, UINT* indices,
                                                  int (COrvikTarnEZMFCFolder::*list)(UINT*)) {
  const std::unique_ptr<COrvikTarnEZMFCFolder> parent = GetParentFolder(item);
  return parent ? ((*parent).*list)(indices) : 0;
}

BOOL COrvikTarnEZMFCFolder::GetItemColumnValueEx(CNSEItem& item, VARIANT* value,
                                                 CShellColumn& column) {
  if (value == nullptr) return FALSE;
  const std::unique_ptr<COrvikTarnEZMFCFolder> parent = GetParentFolder(item);
  if (!parent) return FALSE;
  return parent->GetCachedColumnValueEx(item, *value, column);
}

BOOL COrvikTarnEZMFCFolder::GetColumnValueEx(VARIANT* value, CShellColumn& column) {
  return GetItemColumnValueEx(*this, value, column);
}

BOOL COrvikTarnEZMFCFolder::GetCachedColumnValueEx(CNSEItem& item, VARIANT& value,
                                                   CShellColumn& column) {
  const ITEMDATA* data = ItemDataOf(item);
  if (data == nullptr) return FALSE;
  try {
    if (column.Index == 0) {
      VARIANT name;
      name.vt = VT_BSTR;
      name.bstrVal = SysAllocStringLen(data->Name.data(), static_cast<UINT>(data->Name.size()));
      if (name.bstrVal == nullptr) return FALSE;
      // `value` must arrive initialised, since its old content is freed here. The new string was
      // allocated first, so a failed allocation leaves the old content in place; afterwards the
      // caller owns the string.
      VariantClear(&value);
      value = name;
      column.FormatModifier = CString(u"~");
      return TRUE;
    }
    if (value_map_.Find(data->Id, column.Key, value)) return TRUE;
    // A folder has no thumbnail cache id.
    if ((data->Attributes & SFGAO_FOLDER) && column.Key == PKEY_ThumbnailCacheId) return FALSE;
    if (FAILED(GetColumnValueForColumn(item, value, column))) return FALSE;
    // Only a value that was obtained is kept; after a failure the next request tries again.
    value_map_.Store(data->Id, column.Key, value);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

int COrvikTarnEZMFCFolder::CompareItems(CNSEItem& item, CNSEItem* other, CShellColumn& column) {
  if (other == nullptr) return -1;
  // The parent of `item` alone decides; `other` is not checked for having the same one.
  if (const std::unique_ptr<COrvikTarnEZMFCFolder> parent = GetParentFolder(item))
    return parent->CompareChildren(item, *other, column);
  return ServiceOrder(item, *other, column);
}

int COrvikTarnEZMFCFolder::CompareTo(CNSEItem* other, CShellColumn& column) {
  return CompareItems(*this, other, column);
}

int COrvikTarnEZMFCFolder::CompareChildren(CNSEItem& a, CNSEItem& b, CShellColumn& column) {
  // Folders come before files under every column.
  const bool a_folder = IsFolderItem(a);
  const bool b_folder = IsFolderItem(b);
  if (a_folder != b_folder && ItemDataOf(a) != nullptr && ItemDataOf(b) != nullptr)
    return a_folder ? -1 : 1;

  // Typed values, not the texts shown for them.
  VARIANT first;
  VARIANT second;
  // VT_EMPTY is what asks for typed values; a VT_BSTR would ask for display text. It also makes
  // the VariantClear calls below valid when no value was written.
  VariantInit(&first);
  VariantInit(&second);
  const bool has_first = GetItemColumnValueEx(a, &first, column) != FALSE;
  const bool has_second = GetItemColumnValueEx(b, &second, column) != FALSE;
  int order = 0;
  if (!has_first || !has_second) {
    // An item without a value sorts after every item with one.
    order = has_first ? -1 : has_second ? 1 : 0;
  } else if (column.Index == 0 && column.Type == CShellColumn::kString && first.vt == VT_BSTR &&
             second.vt == VT_BSTR) {
    // Logical order reads digits as numbers, so "file2" comes before "file10"; a plain text
    // comparison would reverse them.
    order = StrCmpLogicalW(first.bstrVal, second.bstrVal);
  } else {
    // The result has to be translated: VARCMP_LT, VARCMP_EQ and VARCMP_GT are 0, 1 and 2, so
    // returned as it is, "equal" would read as "after".
    switch (VarCmp(&first, &second, LOCALE_USER_DEFAULT, 0)) {
      case VARCMP_LT:
        order = -1;
        break;
      case VARCMP_GT:
        order = 1;
        break;
      case VARCMP_EQ:
        order = 0;
        break;
      default:  // no order of their own (VARCMP_NULL, a failure): the service's
        order = ServiceOrder(a, b, column);
    }
  }
  // Every path since VariantInit ends here, so both values are freed; a return added above would
  // have to free them too.
  VariantClear(&first);
  VariantClear(&second);
  return order;
}

namespace testing {

void ResetColumns() {
  // Without this, a failure from the last two seconds would still answer instead of the service.
  // Folders that already hold a list keep their copy.
  columns_failure.Clear();
  const std::scoped_lock lock(process_columns_mutex);
  process_columns.clear();
}

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
