// Requests that carry an ID list for each item of a folder (its new items, its children's
// values) go in batches, each within what the service takes in one message: 4 MiB, its
// listener's default, less room for the envelope and the security layer's frames. A folder of
// ten thousand items takes one batch; a folder of a hundred thousand, without batches, would
// be refused whole, and its values then asked item by item.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/idlist.h"

namespace RuvuvOdorazazavOD::Server {

inline constexpr std::size_t kMaxBatchBytes = 4 * 1024 * 1024 - 64 * 1024;
// What the message adds to each ID list's own bytes: its record's elements and their ends.
inline constexpr std::size_t kBatchBytesPerList = 16;

// The ID list of a batch's element: itself, or what it owns.
inline PCUIDLIST_RELATIVE AsIdList(PCUIDLIST_RELATIVE list) { return list; }
template <typename Owned>
PCUIDLIST_RELATIVE AsIdList(const Owned& list) {
  return list.get();
}

// `lists` (ID lists, or anything whose get() is one) in order, cut into consecutive batches
// whose lists' bytes and kBatchBytesPerList each stay within kMaxBatchBytes; a list too large
// to share a batch has one of its own. No lists make one empty batch, so that a caller asks
// the service as it would have without batches.
template <typename List>
std::vector<std::span<List>> SplitIntoBatches(std::span<List> lists) {
  std::vector<std::span<List>> batches;
  std::size_t begin = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const std::size_t cost = ILGetSize(AsIdList(lists[i])) + kBatchBytesPerList;
    if (i > begin && bytes + cost > kMaxBatchBytes) {
      batches.push_back(lists.subspan(begin, i - begin));
      begin = i;
      bytes = 0;
    }
    bytes += cost;
  }
  batches.push_back(lists.subspan(begin));
  return batches;
}

}  // namespace RuvuvOdorazazavOD::Server
