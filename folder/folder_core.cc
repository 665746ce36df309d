#include "file/file.h"
#include "folder/folder.h"
#include "items/item_payload.h"

namespace RuvuvOdorazazavOD {

namespace {

constexpr DWORD kRootAttributes = 0xA0000000;  // SFGAO_HASSUBFOLDER | SFGAO_FOLDER

}  // namespace

IMPLEMENT_DYNCREATE(COrvikTarnEZMFCFolder, CNSEFolder)

const ITEMDATA& COrvikTarnEZMFCFolder::RootItemData() {
  static const ITEMDATA root(false, kRootAttributes, u"", u"<COrvikTarnEZMFCFolder>", u"", 0, 0);
  return root;
}

COrvikTarnEZMFCFolder::COrvikTarnEZMFCFolder() : COrvikTarnEZMFCFolder(RootItemData()) {}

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

}  // namespace RuvuvOdorazazavOD
