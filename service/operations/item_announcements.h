// The service's announcements to the user's shells: when an item's content or properties
// change, SHCNE_UPDATEITEM names it by the absolute ID list a client last reported for it
// (OnNewItemPidls), so that every open view drops what it cached of the item. An item no
// client was given is not announced: no view shows it. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace service {

class ItemAnnouncements {
 public:
  // The items whose lists are kept; past it, a list is forgotten for each new one.
  static constexpr std::size_t kMaxItems = 65536;

  // Keeps `list` (an absolute ID list from a client) for the item it names; the newest list
  // of an item replaces the one before. A list that does not decode, or names the workspace
  // root, is passed over.
  void Remember(std::span<const std::uint8_t> list);

  // Announces that the item `id` changed, when a list is known for it.
  void Changed(std::u16string_view id);

 private:
  std::mutex mutex_;
  std::unordered_map<std::u16string, std::vector<std::uint8_t>> lists_;
};

}  // namespace service
