// Reads any bytes as the item ID lists a request names items with, both as an absolute list and
// as a single-level one. Neither may crash or read outside the bytes; a list that decodes names
// no more items than it has IDs, and a child list that decodes is also an absolute list of one.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "service/operations/id_lists.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Each ID takes at least its two size bytes, and the terminator two more.
std::size_t MostIds(std::span<const std::uint8_t> list) {
  return list.size() < 2 ? 0 : (list.size() - 2) / 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> list(data, size);
  const auto absolute = service::DecodeAbsoluteList(list);
  if (absolute.ok()) Check(absolute->size() <= MostIds(list));
  const auto child = service::DecodeChildList(list);
  if (child.ok()) {
    Check(absolute.ok() && absolute->size() == 1);
    Check(absolute->front().id == child->id && absolute->front().name == child->name &&
          absolute->front().folder == child->folder);
  }
  return 0;
}
