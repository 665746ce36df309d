// Feeds any bytes to the emulator's readers of outside input: as an item ID to its item decoder
// (over the module's exported decoder), and as UTF-16 text to its path parser. Neither may
// crash; a record decoded twice is the same record; a parsed path, written and parsed again, is
// the same path, and from any folder but the root the same as from the root when it starts
// with "/".
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "emulator/item_decoder.h"
#include "emulator/item_path.h"
#include "items/fv_item_id.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameRecord(const emulator::ItemRecord& a, const emulator::ItemRecord& b) {
  return a.deleted == b.deleted && a.attributes == b.attributes && a.id == b.id &&
         a.name == b.name && a.icon_path == b.icon_path && a.icon_index == b.icon_index &&
         a.icon_dont_cache == b.icon_dont_cache && a.tarn_id == b.tarn_id;
}

void CheckItemDecoder(const std::uint8_t* data, std::size_t size) {
  static const emulator::ItemDecoder decoder =
      emulator::ItemDecoder::FromExports([](const char* name) -> void* {
        if (std::strcmp(name, emulator::ItemDecoder::kDecodeExport) != 0) return nullptr;
        return reinterpret_cast<void*>(&RuvuvOdorazazavOD::FvItemId::GetItemFromShell);
      });
  if (size < 2 || size > 0xFFFF) return;
  const auto id = std::make_unique<std::uint8_t[]>(size);  // an ID of exactly the input's size
  std::memcpy(id.get(), data, size);
  id[0] = static_cast<std::uint8_t>(size);
  id[1] = static_cast<std::uint8_t>(size >> 8);
  const auto* list = reinterpret_cast<PCUIDLIST_RELATIVE>(id.get());
  const auto record = decoder.Decode(list);
  const auto again = decoder.Decode(list);
  Check(record.has_value() == again.has_value());
  if (record) Check(SameRecord(*record, *again));
}

void CheckItemPath(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  const emulator::ItemPath base = {u"docs", u"reports"};
  const emulator::ItemPath path = emulator::ResolveItemPath(text, base);
  Check(emulator::ResolveItemPath(emulator::FormatItemPath(path)) == path);
  if (text.starts_with(u'/')) Check(emulator::ResolveItemPath(text) == path);
  for (const std::u16string& part : path) {
    Check(!part.empty() && part != u"." && part != u".." &&
          part.find(u'/') == std::u16string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckItemDecoder(data, size);
  CheckItemPath(data, size);
  return 0;
}
