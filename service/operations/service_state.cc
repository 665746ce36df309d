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

}  // namespace service
