// The children of one folder decoded from their IDs for the questions a view asks of each item
// many times over: the order of two items, and an item's details. A view sorts by comparing
// every item with many others, and reading an item from its ID costs most of a comparison.
// An ID is all an item is made of, so the same bytes always read as the same item.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "framework/nse_folder.h"

class DecodedChildren {
 public:
  // At most this many items are kept: enough for a large folder's sort, bounded for any.
  static constexpr std::size_t kMaxItems = 1 << 14;

  explicit DecodedChildren(CNSEFolder& folder) : folder_(folder) {}

  // The child `id` names, with a reference of its own; null when the folder cannot read it.
  // The item is shared with every other caller asking for the same ID: it is only read.
  std::unique_ptr<CNSEItem> Child(std::span<const BYTE> id);

 private:
  // An item, and the bytes it was read from: an ID's memory may be freed and given to another.
  struct Decoded {
    std::vector<BYTE> bytes;
    std::unique_ptr<CNSEItem> item;
  };

  CNSEFolder& folder_;
  std::mutex mutex_;
  // By where the ID lies: a view asks with the IDs it keeps, and an address is quicker to find
  // than a hundred bytes.
  std::unordered_map<const BYTE*, Decoded> items_;
};
