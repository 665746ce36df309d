// Equality of the short strings XML names and namespaces are, compared in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace soap {

namespace same_text_internal {
template <typename Word>
Word Load(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
}  // namespace same_text_internal

// a == b, a word at a time (the last word overlapping the one before): for strings of a few
// dozen bytes a call to compare them costs more than the comparison. Views of the same bytes are
// equal at once.
constexpr bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (std::is_constant_evaluated()) return a == b;
  if (a.data() == b.data()) return true;
  using same_text_internal::Load;
  std::size_t size = a.size();
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      if (Load<std::uint64_t>(a.data() + i) != Load<std::uint64_t>(b.data() + i)) return false;
    }
    return Load<std::uint64_t>(a.data() + size - 8) == Load<std::uint64_t>(b.data() + size - 8);
  }
  if (size >= 4) {
    return Load<std::uint32_t>(a.data()) == Load<std::uint32_t>(b.data()) &&
           Load<std::uint32_t>(a.data() + size - 4) == Load<std::uint32_t>(b.data() + size - 4);
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace soap
