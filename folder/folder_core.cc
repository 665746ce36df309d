// The folder object: construction, identity, attributes, names and validity.
#include <mutex>

#include "file/file.h"
#include "folder/folder.h"
#include "items/item_payload.h"
#include "module/host_tests.h"
#include "platform/errors.h"
#include "platform/shell_types.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

namespace {

// Every folder claims subfolders and takes drops.
constexpr SFGAOF kFolderAttributes =
    SFGAO_HASSUBFOLDER | SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_DROPTARGET | SFGAO_STORAGE;

// The root's record has neither Id nor TarnId, so this name is what tells it from other records.
constexpr char16_t kRootName[] = u"<COrvikTarnEZMFCFolder>";

constexpr int kLocalizedStringCount = 2;

// Held once for the process and shared by all roots; text is touched only with mutex held. An
// empty text means not yet received.
struct LocalizedStrings {
  std::mutex mutex;
  CString text[kLocalizedStringCount];
};

LocalizedStrings& TheLocalizedStrings() {
  static LocalizedStrings strings;
  return strings;
}

void StoreLocalizedString(int string_id, CString text) {
  LocalizedStrings& strings = TheLocalizedStrings();
  const std::lock_guard lock(strings.mutex);
  strings.text[string_id] = std::move(text);
}

// Asks for each string that is still missing, so that a call that failed once leaves no text
// missing for the life of the process; the service is called without the lock.
void LoadLocalizedStrings() {
  // Two roots built at once can both find a text missing and both ask; the later answer then
  // replaces the earlier.
  for (int string_id = 0; string_id < kLocalizedStringCount; ++string_id) {
    if (!COrvikTarnEZMFCFolder::GetLocalizedString(string_id).IsEmpty()) continue;
    std::u16string text;
    if (Server::GetLocalizedNSEString(string_id, text).Succeeded()) {
      StoreLocalizedString(string_id, std::move(text));
    }
  }
}

}  // namespace

// Creation through the runtime class uses the default constructor, so it yields a root.
IMPLEMENT_DYNCREATE(COrvikTarnEZMFCFolder, CNSEFolder)

GUID COrvikTarnEZMFCFolder::guid = COrvikTarnEZMFCFolder::GetNamespaceGUID();

// The module's file name spells the class ID: 0f9ed8b2-ec5d-488e-8293-637b2c6d66be.so gives that
// GUID once the braces are added, which IIDFromString requires. A name that is no GUID, such as
// namespace.so, gives GUID_NULL, and guid then starts out as that.
GUID COrvikTarnEZMFCFolder::GetNamespaceGUID() {
  const std::u16string name = GetOwnModuleName();
  if (name.empty()) return GUID_NULL;
  GUID parsed = GUID_NULL;
  if (FAILED(IIDFromString((u"{" + name + u"}").c_str(), &parsed))) return GUID_NULL;
  return parsed;
}

const ITEMDATA& COrvikTarnEZMFCFolder::RootItemData() {
  static const ITEMDATA root(false, SFGAO_HASSUBFOLDER | SFGAO_FOLDER, u"", kRootName, u"", 0, 0);
  return root;
}

bool COrvikTarnEZMFCFolder::IsRootItemData(const ITEMDATA& item) {
  return item.Name == kRootName;
}

CString COrvikTarnEZMFCFolder::GetLocalizedString(int string_id) {
  if (string_id < 0 || string_id >= kLocalizedStringCount) return CString();
  LocalizedStrings& strings = TheLocalizedStrings();
  const std::lock_guard lock(strings.mutex);
  return strings.text[string_id];
}

// May call the service for up to two texts, so building a root can take time. The constructors
// that take a record do not load them.
COrvikTarnEZMFCFolder::COrvikTarnEZMFCFolder() : COrvikTarnEZMFCFolder(RootItemData()) {
  LoadLocalizedStrings();
}

COrvikTarnEZMFCFolder::COrvikTarnEZMFCFolder(const ITEMDATA& item)
    : item_kind_(kItemKindFolder), item_data_(item) {}

// Fixes the file-system answer that GetAttributes passes on; without an override it passes a null
// pointer.
COrvikTarnEZMFCFolder::COrvikTarnEZMFCFolder(const ITEMDATA& item, bool file_system)
    : item_kind_(kItemKindFolder),
      item_data_(item),
      file_system_override_(std::make_unique<bool>(file_system)) {}

COrvikTarnEZMFCFolder::~COrvikTarnEZMFCFolder() = default;

HRESULT COrvikTarnEZMFCFolder::GetDataSourceId(const CNSEItem& item, GUID& id) {
  // The parent's class ID comes first; only an item without a parent answers for itself, and only
  // if it is a folder. A file without a parent gets E_POINTER and leaves id as it was.
  if (const std::unique_ptr<CNSEFolder> parent = item.GetParent()) {
    parent->GetCLSID(&id);
    return S_OK;
  }
  const auto* folder = dynamic_cast<const CNSEFolder*>(&item);
  if (!folder) return E_POINTER;
  // GetCLSID only reads, though the framework's operation is not const.
  const_cast<CNSEFolder*>(folder)->GetCLSID(&id);
  return S_OK;
}

std::unique_ptr<COrvikTarnEZMFCFolder> COrvikTarnEZMFCFolder::GetParentFolder(
    const CNSEItem& item) {
  std::unique_ptr<CNSEFolder> parent = item.GetParent();
  if (!dynamic_cast<COrvikTarnEZMFCFolder*>(parent.get())) return nullptr;
  // Ownership moves only after the cast has succeeded; a parent of another class stays with the
  // local pointer, which lets go of it on return.
  return std::unique_ptr<COrvikTarnEZMFCFolder>(
      static_cast<COrvikTarnEZMFCFolder*>(parent.release()));
}

void COrvikTarnEZMFCFolder::Serialize(CArchive& ar) {
  WriteItemPayload(ar, item_kind_, item_data_);
}

CNSEItem* COrvikTarnEZMFCFolder::DeserializeChild(CArchive& ar) {
  // The header must come off the archive first, as Deserialize reads just the record. A header
  // that yields no kind counts as 0 and, like an unknown kind, gives null.
  switch (ReadItemPayloadHeader(ar).value_or(0)) {
    case kItemKindFolder:
      return Deserialize(ar);
    case kItemKindFile:
      return COrvikTarnEZMFCFile::Deserialize(ar);
    default:
      return nullptr;
  }
}

COrvikTarnEZMFCFolder* COrvikTarnEZMFCFolder::Deserialize(CArchive& ar) {
  return new COrvikTarnEZMFCFolder(ReadItemRecord(ar));
}

void COrvikTarnEZMFCFolder::GetCLSID(GUID* clsid) {
  if (clsid) *clsid = guid;
}

HRESULT COrvikTarnEZMFCFolder::GetClassID(GUID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = guid;
  return S_OK;
}

NSEItemAttributes COrvikTarnEZMFCFolder::GetAttributes(NSEItemAttributes) {
  return COrvikTarnEZMFCFile::GetAttributes(item_data_, kFolderAttributes,
                                            file_system_override_.get());
}

void COrvikTarnEZMFCFolder::GetDisplayName(CString& name) {
  name = item_data_.Name;
}

void COrvikTarnEZMFCFolder::GetDisplayNameEx(CString& name, DisplayNameFlags flags) {
  // Editing is tested first, so it wins when parsing is asked for as well. Only parsing without
  // SHGDN_INFOLDER gives the full path; in-folder parsing goes to the framework like a normal
  // name.
  if (flags & SHGDN_FOREDITING) {
    name = item_data_.Name;
  } else if ((flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER)) {
    GetPath(name);
  } else {
    CNSEFolder::GetDisplayNameEx(name, flags);
  }
}

BOOL COrvikTarnEZMFCFolder::IsValid() {
  const bool is_folder = (item_data_.Attributes & SFGAO_FOLDER) != 0;
  // Both IDs are needed, except for the root, which has neither. The root is still refused when
  // deleted or without SFGAO_FOLDER.
  const bool identified = !item_data_.Id.empty() && !item_data_.TarnId.empty();
  return !item_data_.Deleted && !item_data_.Name.empty() && is_folder &&
         (identified || IsRootItemData(item_data_));
}

void COrvikTarnEZMFCFolder::GetInfoTip(CString& tip) {
  COrvikTarnEZMFCFile::GetInfoTip(*this, tip);
}

namespace testing {

void ResetLocalizedStrings() {
  for (int string_id = 0; string_id < kLocalizedStringCount; ++string_id) {
    StoreLocalizedString(string_id, CString());
  }
}

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
