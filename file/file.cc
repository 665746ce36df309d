/*
 * Implements the file item's identity, attributes, names and validity from the record it holds.
 * What depends on the surroundings is passed on: columns and comparison to the parent folder's
 * routines, the tool tip to the service. The static overloads of GetAttributes and GetInfoTip hold
 * the logic, so that a folder item can use the same rules, and the virtual methods call them with
 * this item's data.
 */
#include "file/file.h"

#include "folder/folder.h"
#include "items/item_payload.h"
#include "module/host_tests.h"
#include "platform/shell_types.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

namespace {

// The capability bits the service decides: copy, move, link, rename, delete.
constexpr SFGAOF kServiceAttributes = 0x37;

}  // namespace

// MFC creates objects of this class at run time through the default constructor, so that one must
// remain.
IMPLEMENT_DYNCREATE(COrvikTarnEZMFCFile, CNSEItem)

COrvikTarnEZMFCFile::COrvikTarnEZMFCFile()
    : COrvikTarnEZMFCFile(ITEMDATA(false, 0, u"", u"<COrvikTarnEZMFCFile>", u"", 0, 0)) {}

COrvikTarnEZMFCFile::COrvikTarnEZMFCFile(const ITEMDATA& item)
    : item_kind_(kItemKindFile), item_data_(item) {}

COrvikTarnEZMFCFile::COrvikTarnEZMFCFile(const ITEMDATA& item, bool file_system)
    : item_kind_(kItemKindFile),
      item_data_(item),
      file_system_override_(std::make_unique<bool>(file_system)) {}

// Protected in the class: an owner gives up its reference instead of deleting the object.
COrvikTarnEZMFCFile::~COrvikTarnEZMFCFile() = default;

void COrvikTarnEZMFCFile::Serialize(CArchive& ar) {
  WriteItemPayload(ar, item_kind_, item_data_);
}

// Serialize writes the kind and the record, but only the record is read here, so the caller must
// have consumed the kind. The override is not stored, so a restored file goes by the host test.
COrvikTarnEZMFCFile* COrvikTarnEZMFCFile::Deserialize(CArchive& ar) {
  return new COrvikTarnEZMFCFile(ReadItemRecord(ar));
}

NSEItemAttributes COrvikTarnEZMFCFile::GetAttributes(NSEItemAttributes) {
  return GetAttributes(item_data_, 0, file_system_override_.get());
}

NSEItemAttributes COrvikTarnEZMFCFile::GetAttributes(const ITEMDATA& item, SFGAOF kind_attributes,
                                                     const bool* file_system_override) {
  // The mask drops other bits the record carries: 0x57 becomes 0x17, without 0x40. Kind bits are
  // added afterwards and are not masked.
  SFGAOF attributes = (item.Attributes & kServiceAttributes) | kind_attributes;
  // Inside an application's file dialog an item is a file-system item, so the application
  // receives a real path; inside the file manager it is a plain virtual item.
  const bool file_system = file_system_override ? *file_system_override : IsApplicationHost();
  if (file_system) attributes |= SFGAO_FILESYSTEM;
  if (item.Deleted) attributes |= SFGAO_NONENUMERATED;
  return attributes;
}

void COrvikTarnEZMFCFile::GetDisplayName(CString& name) {
  name = item_data_.Name;
}

void COrvikTarnEZMFCFile::GetDisplayNameEx(CString& name, DisplayNameFlags flags) {
  // A parsing name within the folder, with both flags set, is left to the base class; only one
  // outside it needs the full path.
  if ((flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER)) {
    GetPath(name);
    return;
  }
  CNSEItem::GetDisplayNameEx(name, flags);
}

BOOL COrvikTarnEZMFCFile::IsValid() {
  return !item_data_.Deleted && !item_data_.Name.empty() && !item_data_.Id.empty() &&
         !item_data_.TarnId.empty() && !(item_data_.Attributes & SFGAO_FOLDER);
}

void COrvikTarnEZMFCFile::GetInfoTip(CString& tip) {
  GetInfoTip(*this, tip);
}

void COrvikTarnEZMFCFile::GetInfoTip(CNSEItem& item, CString& tip) {
  GUID data_source;
  if (FAILED(COrvikTarnEZMFCFolder::GetDataSourceId(item, data_source))) return;
  const Server::OwnedIDList list = item.GetAbsoluteIDList();
  if (!list) return;
  std::u16string answer;
  if (Server::GetToolTip(data_source, list, answer).Failed() || answer.empty()) return;
  // Formatted as "%s": the text unchanged, up to a NUL it may hold.
  tip = CString(answer.c_str());
}

BOOL COrvikTarnEZMFCFile::GetColumnValueEx(VARIANT* value, CShellColumn& column) {
  return COrvikTarnEZMFCFolder::GetItemColumnValueEx(*this, value, column);
}

int COrvikTarnEZMFCFile::CompareTo(CNSEItem* other, CShellColumn& column) {
  return COrvikTarnEZMFCFolder::CompareItems(*this, other, column);
}

// The three index queries differ only in the folder method they pass; the shared helper applies it
// to this item's parent.
int COrvikTarnEZMFCFile::GetTileViewColumnIndices(UINT* indices) {
  return COrvikTarnEZMFCFolder::GetParentColumnIndices(
      *this, indices, &COrvikTarnEZMFCFolder::GetTileViewColumnIndices);
}

int COrvikTarnEZMFCFile::GetPreviewDetailsColumnIndices(UINT* indices) {
  return COrvikTarnEZMFCFolder::GetParentColumnIndices(
      *this, indices, &COrvikTarnEZMFCFolder::GetPreviewDetailsColumnIndices);
}

int COrvikTarnEZMFCFile::GetContentViewColumnIndices(UINT* indices) {
  return COrvikTarnEZMFCFolder::GetParentColumnIndices(
      *this, indices, &COrvikTarnEZMFCFolder::GetContentViewColumnIndices);
}

}  // namespace RuvuvOdorazazavOD
