// MultiByteInt31 (MC-NBFX 2.1.2): a 31-bit unsigned integer in 1 to 5 bytes, 7 bits a byte,
// least significant group first, the high bit set on every byte but the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "soap/binary_xml_format.h"

namespace soap {

// Decodes the integer at the front of `bytes`: answers the bytes it took, or 0 when `bytes`
// ends inside it, when it runs past 5 bytes or when it exceeds 0x7FFFFFFF.
inline std::size_t DecodeMultiByteInt31(std::span<const std::uint8_t> bytes, std::uint32_t* value) {
  std::uint32_t result = 0;
  for (std::size_t i = 0; i < bytes.size() && i < kMaxMultiByteInt31Bytes; ++i) {
    std::uint8_t byte = bytes[i];
    if (i == kMaxMultiByteInt31Bytes - 1 && byte > 0x07) return 0;
    result |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      *value = result;
      return i + 1;
    }
  }
  return 0;
}

// Appends `value` (at most 0x7FFFFFFF) in its shortest form.
inline void AppendMultiByteInt31(std::uint32_t value, std::vector<std::uint8_t>* out) {
  if (value < 0x80) {  // most ids and lengths, spared the loop
    out->push_back(static_cast<std::uint8_t>(value));
    return;
  }
  while (value >= 0x80) {
    out->push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<std::uint8_t>(value));
}

// The bytes AppendMultiByteInt31 writes for `value`.
constexpr std::size_t MultiByteInt31Size(std::uint32_t value) {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

}  // namespace soap
