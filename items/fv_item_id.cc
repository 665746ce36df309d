#include "items/fv_item_id.h"

#include <array>
#include <cstring>
#include <string>

#include "framework/hresult_guard.h"
#include "items/item_payload.h"
#include "platform/errors.h"

namespace RuvuvOdorazazavOD {

namespace {

// The decoded strings pass through a buffer of this many characters, terminator included.
constexpr std::size_t kStringBufferSize = 255;
constexpr std::size_t kFormatOffset = 4;
constexpr std::size_t kVersionOffset = 20;
constexpr std::size_t kKindOffset = 21;
constexpr std::size_t kDeletedOffset = 22;
constexpr std::size_t kAttributesOffset = 23;
constexpr std::size_t kFirstStringOffset = 27;

// Reads the bytes of one ID, never beyond its cb. The first read that would go past the end
// marks the reader failed; every later read then answers zero or empty.
class IdReader {
 public:
  IdReader(const BYTE* bytes, std::size_t size, std::size_t position)
      : bytes_(bytes), size_(size), position_(position) {}

  bool ok() const { return ok_; }

  DWORD Integer(std::size_t width) {
    if (!Fits(width)) return 0;
    DWORD value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= DWORD{bytes_[position_ + i]} << (8 * i);
    position_ += width;
    return value;
  }

  // The archive's length forms as the decoder has always read them: after the UTF-16 mark
  // the length comes again, and a 16-bit 0xFFFF (the start of a longer form) counts as 0.
  std::size_t Length() {
    DWORD length = Integer(1);
    if (length < 0xFF) return length;
    length = Integer(2);
    if (length == 0xFFFE) {
      length = Integer(1);
      if (length < 0xFF) return length;
      length = Integer(2);
    }
    return length == 0xFFFF ? 0 : length;
  }

  // The text goes through a fixed buffer with its terminator: one that misses by one unit is
  // cut to fit, a longer one is dropped, as the decoder's bounded copy always did.
  std::u16string String() {
    std::u16string text;
    const std::size_t length = Length();
    const BYTE* units = Units(length);
    if (units != nullptr && length <= kStringBufferSize)
      Assign(units, length == kStringBufferSize ? length - 1 : length, text);
    return text;
  }

  // The next string whole, however long, into `text` (which keeps its room); false, `text`
  // untouched, when it runs past the ID.
  bool WholeString(std::u16string& text) {
    const std::size_t length = Length();
    const BYTE* units = Units(length);
    if (units == nullptr) return false;
    Assign(units, length, text);
    return true;
  }

  void SkipString() { Units(Length()); }

 private:
  // The `length` UTF-16 units at the read position, which moves past them; null when they run
  // past the ID.
  const BYTE* Units(std::size_t length) {
    if (!Fits(length * 2)) return nullptr;
    const BYTE* units = bytes_ + position_;
    position_ += length * 2;
    return units;
  }

  // The first `count` units, up to the first NUL.
  static void Assign(const BYTE* units, std::size_t count, std::u16string& text) {
    text.clear();
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto unit = static_cast<char16_t>(units[2 * i] | units[2 * i + 1] << 8);
      if (unit == u'\0') break;
      text += unit;
    }
  }

  bool Fits(std::size_t width) {
    ok_ = ok_ && width <= size_ - position_;
    return ok_;
  }

  const BYTE* bytes_;
  std::size_t size_;
  std::size_t position_;
  bool ok_ = true;
};

// Whether the first ID of `id` carries this extension's format, version and an item kind.
bool IsItemOfThisExtension(PCUIDLIST_RELATIVE id) {
  const auto* bytes = reinterpret_cast<const BYTE*>(id);
  if (id->mkid.cb < kFirstStringOffset) return false;
  // Every lookup of the value cache asks this of an ID.
  static const std::array<BYTE, 16> format = [] {
    std::array<BYTE, 16> guid;
    platform::GuidToBytes(kItemFormatGuid, guid.data());
    return guid;
  }();
  return std::memcmp(bytes + kFormatOffset, format.data(), format.size()) == 0 &&
         bytes[kVersionOffset] == kItemFormatVersion &&
         (bytes[kKindOffset] == kItemKindFolder || bytes[kKindOffset] == kItemKindFile);
}

}  // namespace

HRESULT FvItemId::GetItemFromShell(PCUIDLIST_RELATIVE id, ITEMDATA& item) {
  if (!id) return E_INVALIDARG;
  // Other modules call this export: a failed allocation of a string becomes E_OUTOFMEMORY.
  return GuardedCall([&] {
    if (!IsItemOfThisExtension(id)) return E_FAIL;
    const auto* bytes = reinterpret_cast<const BYTE*>(id);
    IdReader reader(bytes, id->mkid.cb, kAttributesOffset);
    const DWORD attributes = reader.Integer(4);
    std::u16string item_id = reader.String();
    std::u16string name = reader.String();
    std::u16string icon_path = reader.String();
    const DWORD icon_index = reader.Integer(4);
    const DWORD icon_dont_cache = reader.Integer(1);
    std::u16string tarn_id = reader.String();
    if (!reader.ok()) return E_FAIL;

    item.Deleted = bytes[kDeletedOffset] != 0;
    item.Attributes = attributes;
    item.Id = std::move(item_id);
    item.Name = std::move(name);
    item.IconPath = std::move(icon_path);
    item.IconIndex = static_cast<int>(icon_index);
    item.IconDontCache = icon_dont_cache != 0;
    item.TarnId = std::move(tarn_id);
    return S_OK;
  });
}

HRESULT ReadItemName(PCUIDLIST_RELATIVE id, std::u16string& name) {
  if (!id) return E_INVALIDARG;
  return GuardedCall([&] {
    if (!IsItemOfThisExtension(id)) return E_FAIL;
    IdReader reader(reinterpret_cast<const BYTE*>(id), id->mkid.cb, kFirstStringOffset);
    reader.SkipString();  // Id
    return reader.WholeString(name) ? S_OK : E_FAIL;
  });
}

}  // namespace RuvuvOdorazazavOD
