// Equality of the short strings XML names and namespaces are, compared in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace soap {

namespace same_text_internal {
inline std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
}  // namespace same_text_internal

// a == b, eight bytes at a time (the last word overlapping the one before): for strings of a few
// dozen bytes a call to compare them costs more than the comparison. Views of the same bytes are
// equal at once.
constexpr bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (std::is_constant_evaluated()) return a == b;
  if (a.data() == b.data()) return true;
  std::size_t size = a.size();
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  using same_text_internal::Word;
  for (std::size_t i = 0; i + 8 < size; i += 8) {
    if (Word(a.data() + i) != Word(b.data() + i)) return false;
  }
  return Word(a.data() + size - 8) == Word(b.data() + size - 8);
}

}  // namespace soap
