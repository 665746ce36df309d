#include "emulator/item_decoder.h"

namespace emulator {

ItemDecoder ItemDecoder::FromExports(const std::function<void*(const char* name)>& find_export) {
  ItemDecoder decoder;
  auto decode = reinterpret_cast<DecodeFunction>(find_export(kDecodeExport));
  auto default_record = reinterpret_cast<DefaultRecordFunction>(find_export(kDefaultRecordExport));
  if (decode != nullptr && default_record != nullptr) {
    decoder.decode_ = decode;
    decoder.default_record_ = default_record;
  }
  return decoder;
}

std::optional<ItemRecord> ItemDecoder::Decode(PCUIDLIST_RELATIVE id) const {
  if (decode_ == nullptr || id == nullptr) return std::nullopt;
  RuvuvOdorazazavOD::ITEMDATA item = default_record_();
  if (decode_(id, item) < 0) return std::nullopt;
  return ItemRecord{item.Deleted,   item.Attributes,    item.Id,    item.Name, item.IconPath,
                    item.IconIndex, item.IconDontCache, item.TarnId};
}

}  // namespace emulator
