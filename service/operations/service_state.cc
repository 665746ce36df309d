/*
 * Per-user settings kept under one mutex. Readers return copies, so nothing refers into the maps
 * once the lock is released, and a user with no entry gets a default without one being added.
 */
#include "service/operations/service_state.h"

namespace service {

ServiceState::Clipboard ServiceState::ClipboardOf(const std::u16string& user) const {
  std::lock_guard lock(mutex_);
  auto found = clipboards_.find(user);
  return found == clipboards_.end() ? Clipboard() : found->second;
}

void ServiceState::SetClipboard(const std::u16string& user, Clipboard clipboard) {
  std::lock_guard lock(mutex_);
  clipboards_[user] = std::move(clipboard);
}

// The match is exact, case included: "Name" gives kName, "name" gives nullopt.
std::optional<ListingOrder> ListingOrderNamed(std::u16string_view name) {
  if (name == u"Name") return ListingOrder::kName;
  if (name == u"Modified") return ListingOrder::kModified;
  if (name == u"Type") return ListingOrder::kType;
  return std::nullopt;
}

ListingOrder ServiceState::ListingOrderOf(const std::u16string& user) const {
  std::lock_guard lock(mutex_);
  auto found = listing_orders_.find(user);
  return found == listing_orders_.end() ? ListingOrder::kName : found->second;
}

void ServiceState::SetListingOrder(const std::u16string& user, ListingOrder order) {
  std::lock_guard lock(mutex_);
  listing_orders_[user] = order;
}

}  // namespace service
