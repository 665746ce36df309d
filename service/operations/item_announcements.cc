#include "service/operations/item_announcements.h"

#include "platform/change_notify.h"
#include "service/operations/id_lists.h"

namespace service {

void ItemAnnouncements::Remember(std::span<const std::uint8_t> list) {
  Result<std::vector<ItemReference>> references = DecodeAbsoluteList(list);
  if (!references.ok() || references->empty() || references->back().id.empty()) return;
  std::lock_guard lock(mutex_);
  auto [entry, added] = lists_.try_emplace(references->back().id);
  if (added && lists_.size() > kMaxItems) {
    // Some other item's list goes; a view of that item learns of its changes when it lists
    // the folder again, which reports the list anew.
    lists_.erase(entry == lists_.begin() ? std::next(lists_.begin()) : lists_.begin());
  }
  entry->second.assign(list.begin(), list.end());
}

void ItemAnnouncements::Changed(std::u16string_view id) {
  std::vector<std::uint8_t> list;
  {
    std::lock_guard lock(mutex_);
    auto found = lists_.find(std::u16string(id));
    if (found == lists_.end()) return;
    list = found->second;
  }
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, list.data(), nullptr);
}

}  // namespace service
