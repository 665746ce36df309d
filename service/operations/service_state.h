// What the service keeps between calls, shared by every session: each user's clipboard of cut
// or copied items and order of listings, the rule for files dropped in from outside, and the
// lists its changes are announced by. Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/operations/item_announcements.h"

namespace service {

// A signed-in caller whose drops from outside the workspace are checked against a local
// account's rights.
struct DropAccount {
  std::u16string caller;  // as it signed in, "DOMAIN\user" or "user@REALM", in any case
  std::string account;    // the local account's login name
};

// Which callers may have outside files copied into the workspace (see drop_sources.h).
struct DropRules {
  // The signed-in callers who may, each with the account whose rights decide what.
  std::vector<DropAccount> accounts;
  // Also callers of a session without security, who could not be checked; off by default.
  bool allow_unauthenticated = false;
};

// The order in which a user's listings come (the background menu's "Sort by").
enum class ListingOrder { kName, kModified, kType };
// The order a verb's last part names ("Name", "Modified", "Type"); nullopt for another.
std::optional<ListingOrder> ListingOrderNamed(std::u16string_view name);

class ServiceState {
 public:
  struct Clipboard {
    std::vector<std::u16string> ids;  // of the items cut or copied
    bool cut = false;
  };

  explicit ServiceState(DropRules drops) : drops_(drops) {}

  const DropRules& drops() const { return drops_; }
  ItemAnnouncements& announcements() { return announcements_; }

  // The clipboard of `user`; empty when nothing was cut or copied.
  Clipboard ClipboardOf(const std::u16string& user) const;
  void SetClipboard(const std::u16string& user, Clipboard clipboard);

  // The order of `user`'s listings; by name until the user chooses another.
  ListingOrder ListingOrderOf(const std::u16string& user) const;
  void SetListingOrder(const std::u16string& user, ListingOrder order);

 private:
  const DropRules drops_;
  ItemAnnouncements announcements_;
  mutable std::mutex mutex_;
  std::map<std::u16string, Clipboard> clipboards_;
  std::map<std::u16string, ListingOrder> listing_orders_;
};

}  // namespace service
