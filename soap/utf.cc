/*
 * Checks and converts text between UTF-8 and UTF-16, stepping over runs of ASCII a machine word at
 * a time. The work is split into checking and converting: the converters do not check their input
 * again, so malformed text must be turned away first. Utf8Length is both a check and a measure,
 * and EncodeUtf8 relies on it for pairing and for room.
 */
#include "soap/utf.h"

#include <cstring>

#include "platform/text.h"

namespace soap {
namespace {

bool IsHighSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// True when the 8 bytes at `p` are all ASCII.
bool AsciiWord(const char* p) {
  // memcpy reads the word at any alignment. The mask picks the top bit of each byte, so byte order
  // does not matter.
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

// True when the 4 UTF-16 units at `p` are all ASCII.
bool AsciiUnits(const char16_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  // Each unit is tested against 0xFF80: a bit left there means a value of 0x80 or more.
  return (word & 0xFF80FF80FF80FF80u) == 0;
}

}  // namespace

// `i` must stand at the start of a character. DecodeUtf8CodePoint moves `i` past what it decodes,
// which is what advances the loop in that branch.
bool utf_internal::IsValidUtf8From(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    if (text.size() - i >= 8 && AsciiWord(text.data() + i)) {
      i += 8;
    } else if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else if (!platform::DecodeUtf8CodePoint(text, i)) {
      return false;
    }
  }
  return true;
}

bool IsValidUtf16Le(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // Low byte first: 3D D8 gives 0xD83D.
    char32_t unit = bytes[i] | bytes[i + 1] << 8;
    // The low half of a proper pair is skipped below, so one met here has no high half before it.
    if (IsLowSurrogate(unit)) return false;
    if (IsHighSurrogate(unit)) {
      if (bytes.size() - i < 4) return false;
      char32_t next = bytes[i + 2] | bytes[i + 3] << 8;
      if (!IsLowSurrogate(next)) return false;
      i += 2;
    }
  }
  return true;
}

std::size_t Utf16Length(std::string_view text) {
  // One unit per lead byte, two for the four-byte forms.
  std::size_t units = 0;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) add nothing. C3 A9 F0 9F 98 80 counts 1 for C3 and 2 for F0,
    // three units in all.
    units += (byte & 0xC0) != 0x80;
    units += byte >= 0xF0;
  }
  return units;
}

void AppendUtf8AsUtf16(std::string_view text, std::u16string* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  std::size_t start = out->size();
  out->resize(start + size);  // never more units than bytes
  char16_t* dst = out->data() + start;
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= 8 && AsciiWord(text.data() + i)) {
      for (std::size_t k = 0; k < 8; ++k) dst[k] = p[i + k];
      dst += 8;
      i += 8;
      continue;
    }
    // The lead byte alone decides how many bytes are read, with no check against `size`; a
    // truncated sequence would be read past its end.
    unsigned char lead = p[i];
    if (lead < 0x80) {
      *dst++ = lead;
      ++i;
    } else if (lead < 0xE0) {
      *dst++ = static_cast<char16_t>((lead & 0x1F) << 6 | (p[i + 1] & 0x3F));
      i += 2;
    } else if (lead < 0xF0) {
      *dst++ =
          static_cast<char16_t>((lead & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F));
      i += 3;
    } else {
      char32_t c = (lead & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 |
                   (p[i + 3] & 0x3F);
      // F0 9F 98 80 is U+1F600; less 0x10000 it is 0xF600, whose top ten bits (0x3D) give D83D and
      // low ten (0x200) give DE00.
      c -= 0x10000;
      *dst++ = static_cast<char16_t>(0xD800 | c >> 10);
      *dst++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      i += 4;
    }
  }
  // Cuts the room reserved above down to the units written.
  out->resize(static_cast<std::size_t>(dst - out->data()));
}

void AppendUtf16LeAsUtf8(std::span<const std::uint8_t> bytes, std::string* out) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = bytes[i] | bytes[i + 1] << 8;
    if (IsHighSurrogate(c) && i + 3 < bytes.size()) {
      char32_t low = bytes[i + 2] | bytes[i + 3] << 8;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The low half is not checked here.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    platform::AppendUtf8(*out, c);
  }
}

std::optional<std::size_t> Utf8Length(std::u16string_view text) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.size() - i >= 4 && AsciiUnits(text.data() + i)) {
      length += 4;
      // The loop's own step adds the fourth.
      i += 3;
      continue;
    }
    char32_t c = text[i];
    if (c < 0x80) {
      length += 1;
    } else if (c < 0x800) {
      length += 2;
    } else if (IsHighSurrogate(c)) {
      // The order matters: the end of the text is tested before the next unit is read.
      if (i + 1 == text.size() || !IsLowSurrogate(text[i + 1])) return std::nullopt;
      ++i;
      length += 4;
    } else if (IsLowSurrogate(c)) {
      return std::nullopt;
    } else {
      length += 3;
    }
  }
  return length;
}

std::uint8_t* EncodeUtf8(std::u16string_view text, std::uint8_t* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.size() - i >= 4 && AsciiUnits(text.data() + i)) {
      // The low byte of each unit, packed into one store.
      std::uint64_t units;
      std::memcpy(&units, text.data() + i, sizeof units);
      // On a little-endian machine "ABCD" loads as 0x0044004300420041 and packs to 0x44434241,
      // stored as 41 42 43 44.
      auto bytes =
          static_cast<std::uint32_t>((units & 0xFF) | (units >> 8 & 0xFF00) |
                                     (units >> 16 & 0xFF0000) | (units >> 24 & 0xFF000000));
      std::memcpy(out, &bytes, sizeof bytes);
      out += sizeof bytes;
      i += 3;
      continue;
    }
    char32_t c = text[i];
    if (c < 0x80) {
      *out++ = static_cast<std::uint8_t>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<std::uint8_t>(0xC0 | c >> 6);
      *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else if (IsHighSurrogate(c)) {
      // Takes the low half without looking, so a high surrogate at the end of the text must have
      // been refused by Utf8Length.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      *out++ = static_cast<std::uint8_t>(0xF0 | c >> 18);
      *out++ = static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F));
      *out++ = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
      *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else {
      *out++ = static_cast<std::uint8_t>(0xE0 | c >> 12);
      *out++ = static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F));
      *out++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace soap
