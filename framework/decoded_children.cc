#include "framework/decoded_children.h"

#include <algorithm>

std::unique_ptr<CNSEItem> DecodedChildren::Child(std::span<const BYTE> id) {
  {
    const std::scoped_lock lock(mutex_);
    if (const auto found = items_.find(id.data());
        found != items_.end() && std::ranges::equal(found->second.bytes, id)) {
      found->second.item->InternalAddRef();
      return std::unique_ptr<CNSEItem>(found->second.item.get());
    }
  }
  std::unique_ptr<CNSEItem> item = folder_.ChildFromItemID(id);
  if (!item) return nullptr;
  Decoded decoded{std::vector<BYTE>(id.begin(), id.end()), nullptr};
  item->InternalAddRef();
  decoded.item.reset(item.get());
  const std::scoped_lock lock(mutex_);
  if (items_.size() >= kMaxItems) items_.clear();
  items_.insert_or_assign(id.data(), std::move(decoded));
  return item;
}
