// Feeds arbitrary bytes to both item-ID decoders: FvItemId::GetItemFromShell on an ID whose cb
// covers exactly the input, and the framework's reading back through DeserializeChild.
// Neither may crash or read outside the bytes; a failed GetItemFromShell leaves the record
// alone; a child that decodes writes an ID that decodes to the same record.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "file/file.h"
#include "folder/folder.h"
#include "items/fv_item_id.h"
#include "platform/errors.h"

namespace {

using RuvuvOdorazazavOD::COrvikTarnEZMFCFile;
using RuvuvOdorazazavOD::COrvikTarnEZMFCFolder;
using RuvuvOdorazazavOD::FvItemId;
using RuvuvOdorazazavOD::ITEMDATA;

bool SameStoredFields(const ITEMDATA& a, const ITEMDATA& b) {
  return a.Deleted == b.Deleted && a.Attributes == b.Attributes && a.Id == b.Id &&
         a.Name == b.Name && a.IconPath == b.IconPath && a.IconIndex == b.IconIndex &&
         a.IconDontCache == b.IconDontCache && a.TarnId == b.TarnId;
}

const ITEMDATA* ItemDataOf(const CNSEItem& item) {
  if (const auto* folder = dynamic_cast<const COrvikTarnEZMFCFolder*>(&item)) {
    return &folder->GetItemData();
  }
  if (const auto* file = dynamic_cast<const COrvikTarnEZMFCFile*>(&item)) {
    return &file->GetItemData();
  }
  return nullptr;
}

void CheckGetItemFromShell(const BYTE* data, std::size_t size) {
  if (size < 2 || size > 0xFFFF) return;
  const auto id = std::make_unique<BYTE[]>(size);  // exactly cb bytes
  std::memcpy(id.get(), data, size);
  id[0] = static_cast<BYTE>(size);
  id[1] = static_cast<BYTE>(size >> 8);

  const ITEMDATA sentinel(true, 0xDEADBEEF, u"id", u"name", u"tarn", 1, 2);
  ITEMDATA item = sentinel;
  if (FAILED(FvItemId::GetItemFromShell(reinterpret_cast<const ITEMIDLIST*>(id.get()), item)) &&
      !SameStoredFields(item, sentinel)) {
    std::abort();
  }
}

void CheckDeserializeChild(const BYTE* data, std::size_t size) {
  const std::unique_ptr<COrvikTarnEZMFCFolder> root(new COrvikTarnEZMFCFolder());
  const std::unique_ptr<CNSEItem> child = root->ChildFromItemID({data, size});
  if (!child) return;
  const std::unique_ptr<ITEMIDLIST> written = child->GetItemID();
  if (!written) return;  // a record too large for one ID
  const std::unique_ptr<CNSEItem> again = root->ChildFromItemID(
      {reinterpret_cast<const BYTE*>(written.get()), ILGetSize(written.get())});
  if (!again || !SameStoredFields(*ItemDataOf(*child), *ItemDataOf(*again))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
  CheckGetItemFromShell(data, size);
  CheckDeserializeChild(data, size);
  return 0;
}
