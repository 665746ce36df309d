// Enumeration: the folder's children as the service lists them, and one child by name.
#include <future>
#include <new>
#include <system_error>
#include <vector>

#include "columns/value_cache.h"
#include "file/file.h"
#include "folder/folder.h"
#include "folder/new_items.h"
#include "folder/path_window_map.h"
#include "folder/picker_gate.h"
#include "module/host_tests.h"
#include "platform/shell_types.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

namespace {

// What the service distinguishes: folders, other items, hidden ones.
constexpr SHCONTF kServiceEnumerationFlags =
    SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;

// A listed child: the object, the record it was made from and its own one-ID list.
struct Child {
  std::unique_ptr<CNSEItem> object;
  const ITEMDATA* data;
  Server::OwnedIDList id;
};

// A modification time as the VT_DATE of the same moment: a VARIANT holds no VT_FILETIME, so
// the cache could not keep one. False when the time has no such date.
bool DateValue(const FILETIME& time, VARIANT& value) {
  PROPVARIANT property;
  return SUCCEEDED(InitPropVariantFromFileTime(&time, &property)) &&
         SUCCEEDED(PropVariantToVariant(&property, &value));
}

// Seeds the cache with each child's modification date and prefetches the visible columns'
// values of all children on another thread, waiting for it; the prefetch's result is not used.
void SeedColumnValues(const GUID& data_source, PCIDLIST_ABSOLUTE folder,
                      const std::vector<Child>& children) {
  std::vector<PCUITEMID_CHILD> ids;
  for (const Child& child : children) {
    if (!child.id) continue;
    if (VARIANT date; DateValue(child.data->LastModified, date)) {
      Server::Cache::StoreValueIfAbsent(data_source, folder, child.id.get(), date,
                                        child.data->LastModifiedText.get());
    }
    ids.push_back(child.id.get());
  }
  const Server::OwnedIDList folder_copy(ILClone(folder));
  if (!folder_copy) return;
  const auto prefetch = [&] {
    Server::Cache::PrefetchColumnValues(data_source, folder_copy.get(), ids);
  };
  try {
    std::async(std::launch::async, prefetch).wait();
  } catch (const std::system_error&) {
    prefetch();  // no thread to be had: the same work, here
  }
}

}  // namespace

BOOL COrvikTarnEZMFCFolder::GetChildren(CGetChildrenEventArgs& args) {
  try {
    if (!HostAllowsEnumeration()) {
      args.Children.RemoveAll();
      return FALSE;
    }
    EnumerateChildren(args);
  } catch (const std::bad_alloc&) {
    // The children listed before memory ran out each carry a reference.
    for (void* child : args.Children) static_cast<CNSEItem*>(child)->InternalRelease();
    args.Children.RemoveAll();
  }
  return TRUE;
}

void COrvikTarnEZMFCFolder::EnumerateChildren(CGetChildrenEventArgs& args) {
  CString path;
  if (!args.Owner) {
    GetPath(path, CString());
    if (const std::optional<HWND> window = PathWindowMap::Instance().Find(path)) {
      args.Owner = *window;
    }
  }

  value_map_.Clear();
  const Server::OwnedIDList folder_list = GetAbsoluteIDList();
  GUID data_source;
  if (!folder_list || FAILED(GetDataSourceId(*this, data_source))) {
    args.Children.RemoveAll();
    return;
  }
  Server::Cache::ClearFolderValues(data_source, folder_list.get());

  // A failure stored less than two seconds ago stands for the service's answer.
  if (FAILED(GetCurrentStatus())) {
    args.Children.RemoveAll();
    return;
  }

  std::vector<ITEMDATA> records;
  // The children are asked for under the namespace's own id.
  InvokeResult result =
      Server::GetChildren(COrvikTarnEZMFCFolder::guid, folder_list,
                          args.Flags & kServiceEnumerationFlags, args.Owner, records);
  if (result.Succeeded()) {
    if (path.IsEmpty()) GetPath(path, CString());
    PathWindowMap::Instance().Forget(path);  // the owner window has served its purpose
    result = LoadDialogWordLists();
  }
  if (result.Failed()) {
    args.Children.RemoveAll();
    ProcessFailedInvokeResult(result);
    return;
  }

  const bool file_system = IsApplicationHost();
  std::vector<Child> children;
  std::vector<CNSEItem*> objects;
  for (const ITEMDATA& record : records) {
    if (record.Attributes & SFGAO_NONENUMERATED) continue;
    Child& child = children.emplace_back(
        Child{std::unique_ptr<CNSEItem>(NewChild(record, file_system)), &record, nullptr});
    child.id = child.object->GetItemID();
    objects.push_back(child.object.get());
  }

  GUID own_id;
  GetCLSID(&own_id);
  if (const InvokeResult reported = ReportNewItems(own_id, folder_list.get(), objects);
      reported.Failed()) {
    ProcessFailedInvokeResult(reported);
  }
  SeedColumnValues(data_source, folder_list.get(), children);

  for (Child& child : children) {
    args.Children.AddTail(child.object.get());
    child.object.release();  // the list's reference now
  }
  ClearExpiredMappedHResults();
}

CNSEItem* COrvikTarnEZMFCFolder::GetChildFromDisplayName(CGetChildFromDisplayNameEventArgs& args) {
  try {
    const Server::OwnedIDList folder_list = GetAbsoluteIDList();
    GUID data_source;
    if (!folder_list || FAILED(GetDataSourceId(*this, data_source))) return nullptr;
    ITEMDATA record = DefaultItemData();
    if (Server::GetChildFromDisplayName(data_source, folder_list, args.DisplayName.Str(),
                                        args.MustExist != FALSE, args.Owner, record)
            .Failed()) {
      return nullptr;
    }
    std::unique_ptr<CNSEItem> child(NewChild(record));
    GUID own_id;
    GetCLSID(&own_id);
    if (ReportNewItems(own_id, folder_list.get(), {child.get()}).Failed()) return nullptr;
    return child.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace RuvuvOdorazazavOD
