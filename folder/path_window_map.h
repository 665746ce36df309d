// PathWindowMap: which window shows which folder path. A view records its owner window when
// it is created; the shell may later enumerate that folder without an owner window, and the
// enumeration then passes the recorded one to the service. Paths compare exactly
// (case-sensitively). An entry expires two hours after it was written.
#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "framework/cstring.h"
#include "platform/clock.h"
#include "platform/types.h"

namespace RuvuvOdorazazavOD {

class PathWindowMap {
 public:
  static constexpr double kLifetimeSeconds = 7200.0;

  // The process-wide map.
  static PathWindowMap& Instance();

  // Sets the entry for `path` to `window`, written now, replacing one held before.
  void Remember(const CString& path, HWND window);
  // The window recorded for `path`, expired or not; nullopt when there is none.
  std::optional<HWND> Find(const CString& path) const;
  void Forget(const CString& path);
  // Erases every entry written kLifetimeSeconds ago or earlier.
  void ForgetExpired();

 private:
  struct Entry {
    HWND window;
    __time64_t written;
  };

  mutable std::mutex mutex_;
  std::map<CString, Entry> entries_;
};

}  // namespace RuvuvOdorazazavOD
