// The static dictionary of the binary SOAP format (MC-NBFS 2.1): the strings a DictionaryString
// with an even id names. The table is generated at build time from the published list in
// soap/data/.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace soap {

// The table by id / 2. (Declared for the inline lookup below, which a reader makes for most
// names it reads.)
extern const std::span<const std::string_view> kStaticDictionaryStrings;

// The string of the even id `id`, or nullopt when the table has no such id (odd ids are the
// session's). The view is valid for the life of the program.
inline std::optional<std::string_view> StaticDictionaryString(std::uint32_t id) {
  if (id % 2 != 0 || id / 2 >= kStaticDictionaryStrings.size()) return std::nullopt;
  return kStaticDictionaryStrings[id / 2];
}

// The id of `text`, or nullopt when the table does not hold it; a string that appears twice
// answers its lower id.
std::optional<std::uint32_t> StaticDictionaryId(std::string_view text);

}  // namespace soap
