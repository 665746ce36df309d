#include "file/file.h"

#include "items/item_payload.h"

namespace RuvuvOdorazazavOD {

IMPLEMENT_DYNCREATE(COrvikTarnEZMFCFile, CNSEItem)

COrvikTarnEZMFCFile::COrvikTarnEZMFCFile()
    : COrvikTarnEZMFCFile(ITEMDATA(false, 0, u"", u"<COrvikTarnEZMFCFile>", u"", 0, 0)) {}

COrvikTarnEZMFCFile::COrvikTarnEZMFCFile(const ITEMDATA& item)
    : item_kind_(kItemKindFile), item_data_(item) {}

COrvikTarnEZMFCFile::COrvikTarnEZMFCFile(const ITEMDATA& item, bool file_system)
    : item_kind_(kItemKindFile),
      item_data_(item),
      file_system_override_(std::make_unique<bool>(file_system)) {}

COrvikTarnEZMFCFile::~COrvikTarnEZMFCFile() = default;

void COrvikTarnEZMFCFile::Serialize(CArchive& ar) {
  WriteItemPayload(ar, item_kind_, item_data_);
}

COrvikTarnEZMFCFile* COrvikTarnEZMFCFile::Deserialize(CArchive& ar) {
  return new COrvikTarnEZMFCFile(ReadItemRecord(ar));
}

}  // namespace RuvuvOdorazazavOD
