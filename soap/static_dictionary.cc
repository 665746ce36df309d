#include "soap/static_dictionary.h"

#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace soap {
namespace {

// By id / 2.
constexpr std::string_view kStrings[] = {
#include "static_dictionary_strings.inc"
};

const std::unordered_map<std::string_view, std::uint32_t>& IdsByString() {
  // Kept for the process's life once built; a build that fails (no memory) frees what it made
  // and the next call tries again.
  static const auto* ids = [] {
    auto map = std::make_unique<std::unordered_map<std::string_view, std::uint32_t>>();
    map->reserve(std::size(kStrings));
    // Backwards, so that a string listed twice keeps its lower id.
    for (std::size_t i = std::size(kStrings); i-- > 0;) {
      (*map)[kStrings[i]] = static_cast<std::uint32_t>(2 * i);
    }
    return map.release();
  }();
  return *ids;
}

}  // namespace

const std::span<const std::string_view> kStaticDictionaryStrings = kStrings;

std::optional<std::uint32_t> StaticDictionaryId(std::string_view text) {
  const auto& ids = IdsByString();
  auto it = ids.find(text);
  if (it == ids.end()) return std::nullopt;
  return it->second;
}

}  // namespace soap
