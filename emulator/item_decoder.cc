#include "emulator/item_decoder.h"

namespace emulator {

ItemDecoder ItemDecoder::FromExports(const std::function<void*(const char* name)>& find_export) {
  ItemDecoder decoder;
  decoder.decode_ = reinterpret_cast<DecodeFunction>(find_export(kDecodeExport));
  return decoder;
}

std::optional<ItemRecord> ItemDecoder::Decode(PCUIDLIST_RELATIVE id) const {
  if (decode_ == nullptr || id == nullptr) return std::nullopt;
  RuvuvOdorazazavOD::ITEMDATA item = RuvuvOdorazazavOD::DefaultItemData();
  if (decode_(id, item) < 0) return std::nullopt;
  return ItemRecord{item.Deleted,   item.Attributes,    item.Id,    item.Name, item.IconPath,
                    item.IconIndex, item.IconDontCache, item.TarnId};
}

}  // namespace emulator
