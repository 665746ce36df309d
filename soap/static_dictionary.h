// The static dictionary of the binary SOAP format (MC-NBFS 2.1): the strings a DictionaryString
// with an even id names. The table is generated at build time from the published list in
// soap/data/.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace soap {

// The string of the even id `id`, or nullopt when the table has no such id (odd ids are the
// session's). The view is valid for the life of the program.
std::optional<std::string_view> StaticDictionaryString(std::uint32_t id);

// The id of `text`, or nullopt when the table does not hold it; a string that appears twice
// answers its lower id.
std::optional<std::uint32_t> StaticDictionaryId(std::string_view text);

}  // namespace soap
