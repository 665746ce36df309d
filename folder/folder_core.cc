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

constexpr int kLocalizedStringCount = 2;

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

// Asks for both strings while the first is missing; the service is called without the lock.
void LoadLocalizedStrings() {
  if (!COrvikTarnEZMFCFolder::GetLocalizedString(0).IsEmpty()) return;
  for (int string_id = 0; string_id < kLocalizedStringCount; ++string_id) {
    std::u16string text;
    if (Server::GetLocalizedNSEString(string_id, text).Succeeded()) {
      StoreLocalizedString(string_id, std::move(text));
    }
  }
}

}  // namespace

IMPLEMENT_DYNCREATE(COrvikTarnEZMFCFolder, CNSEFolder)

GUID COrvikTarnEZMFCFolder::guid = COrvikTarnEZMFCFolder::GetNamespaceGUID();

GUID COrvikTarnEZMFCFolder::GetNamespaceGUID() {
  const std::u16string name = GetOwnModuleName();
  if (name.empty()) return GUID_NULL;
  GUID parsed = GUID_NULL;
  if (FAILED(IIDFromString((u"{" + name + u"}").c_str(), &parsed))) return GUID_NULL;
  return parsed;
}

const ITEMDATA& COrvikTarnEZMFCFolder::RootItemData() {
  static const ITEMDATA root(false, SFGAO_HASSUBFOLDER | SFGAO_FOLDER, u"",
                             u"<COrvikTarnEZMFCFolder>", u"", 0, 0);
  return root;
}

CString COrvikTarnEZMFCFolder::GetLocalizedString(int string_id) {
  if (string_id < 0 || string_id >= kLocalizedStringCount) return CString();
  LocalizedStrings& strings = TheLocalizedStrings();
  const std::lock_guard lock(strings.mutex);
  return strings.text[string_id];
}

COrvikTarnEZMFCFolder::COrvikTarnEZMFCFolder() : COrvikTarnEZMFCFolder(RootItemData()) {
  LoadLocalizedStrings();
}

COrvikTarnEZMFCFolder::COrvikTarnEZMFCFolder(const ITEMDATA& item)
    : item_kind_(kItemKindFolder), item_data_(item) {}

COrvikTarnEZMFCFolder::COrvikTarnEZMFCFolder(const ITEMDATA& item, bool file_system)
    : item_kind_(kItemKindFolder),
      item_data_(item),
      file_system_override_(std::make_unique<bool>(file_system)) {}

COrvikTarnEZMFCFolder::~COrvikTarnEZMFCFolder() = default;

void COrvikTarnEZMFCFolder::Serialize(CArchive& ar) {
  WriteItemPayload(ar, item_kind_, item_data_);
}

void COrvikTarnEZMFCFolder::GetCLSID(GUID* clsid) {
  if (clsid) *clsid = guid;
}

HRESULT COrvikTarnEZMFCFolder::GetClassID(GUID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = guid;
  return S_OK;
}

CNSEItem* COrvikTarnEZMFCFolder::DeserializeChild(CArchive& ar) {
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

namespace testing {

void ResetLocalizedStrings() {
  for (int string_id = 0; string_id < kLocalizedStringCount; ++string_id) {
    StoreLocalizedString(string_id, CString());
  }
}

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
