#include "folder/path_window_map.h"

namespace RuvuvOdorazazavOD {

PathWindowMap& PathWindowMap::Instance() {
  static PathWindowMap map;
  return map;
}

void PathWindowMap::Remember(const CString& path, HWND window) {
  const std::lock_guard lock(mutex_);
  entries_.insert_or_assign(path, Entry{window, _time64(nullptr)});
}

std::optional<HWND> PathWindowMap::Find(const CString& path) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(path);
  if (found == entries_.end()) return std::nullopt;
  return found->second.window;
}

void PathWindowMap::Forget(const CString& path) {
  const std::lock_guard lock(mutex_);
  entries_.erase(path);
}

void PathWindowMap::ForgetExpired() {
  const std::lock_guard lock(mutex_);
  const __time64_t now = _time64(nullptr);
  std::erase_if(entries_, [now](const auto& entry) {
    return _difftime64(now, entry.second.written) >= kLifetimeSeconds;
  });
}

}  // namespace RuvuvOdorazazavOD
