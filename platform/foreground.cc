#include "platform/foreground.h"

#include <mutex>

namespace {

struct GrantRecord {
  std::mutex mutex;
  std::vector<DWORD> grants;
};

GrantRecord& Record() {
  static GrantRecord record;
  return record;
}

}  // namespace

BOOL AllowSetForegroundWindow(DWORD dwProcessId) {
  GrantRecord& record = Record();
  std::lock_guard lock(record.mutex);
  record.grants.push_back(dwProcessId);
  return TRUE;
}

namespace platform {

std::vector<DWORD> ForegroundGrants() {
  GrantRecord& record = Record();
  std::lock_guard lock(record.mutex);
  return record.grants;
}

void ResetForegroundGrants() {
  GrantRecord& record = Record();
  std::lock_guard lock(record.mutex);
  record.grants.clear();
}

}  // namespace platform
