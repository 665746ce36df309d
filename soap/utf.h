// UTF-8 and UTF-16 checks and conversions for text records: no allocation beyond the output,
// with a fast path for ASCII.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace soap {

inline std::string_view AsChars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

namespace utf_internal {
// IsValidUtf8 of the text from `i` on.
bool IsValidUtf8From(std::string_view text, std::size_t i);
}  // namespace utf_internal

// True when every byte of `text` is ASCII (checked eight at a time).
inline bool IsAscii(std::string_view text) {
  std::size_t i = 0;
  for (; text.size() - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF, no truncation.
// (ASCII is checked here, eight bytes at a time: most names and values are short and ASCII.)
inline bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  for (; text.size() - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) return utf_internal::IsValidUtf8From(text, i);
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return utf_internal::IsValidUtf8From(text, i);
  }
  return true;
}

// Well-formed UTF-16LE: an even number of bytes, every surrogate paired.
bool IsValidUtf16Le(std::span<const std::uint8_t> bytes);

// Appends well-formed UTF-8 (checked by IsValidUtf8) as UTF-16.
void AppendUtf8AsUtf16(std::string_view text, std::u16string* out);

// The UTF-16 length of well-formed UTF-8 (checked by IsValidUtf8).
std::size_t Utf16Length(std::string_view text);

// Appends well-formed UTF-16LE bytes (checked by IsValidUtf16Le) as UTF-8.
void AppendUtf16LeAsUtf8(std::span<const std::uint8_t> bytes, std::string* out);

// The UTF-8 length of UTF-16 text, or nullopt when it holds an unpaired surrogate.
std::optional<std::size_t> Utf8Length(std::u16string_view text);

// Writes well-formed UTF-16 text (checked by Utf8Length) as UTF-8 at `out`, which has room for
// Utf8Length(text) bytes; answers the end of what it wrote.
std::uint8_t* EncodeUtf8(std::u16string_view text, std::uint8_t* out);

}  // namespace soap
