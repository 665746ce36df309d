#include "soap/fault_injection.h"

#include <map>
#include <mutex>

namespace soap::testing {
namespace {

std::mutex& Lock() {
  static std::mutex mutex;
  return mutex;
}

// The armed steps, each with the failure it gives.
std::map<Step, HRESULT>& Table() {
  static std::map<Step, HRESULT> table;
  return table;
}

std::optional<std::chrono::milliseconds>& Cap() {
  static std::optional<std::chrono::milliseconds> cap;
  return cap;
}

}  // namespace

void FailNext(Step step, HRESULT hr) {
  std::lock_guard lock(Lock());
  Table()[step] = hr;
}

void ClearFailures() {
  std::lock_guard lock(Lock());
  Table().clear();
  Cap().reset();
}

void CapCallTimeout(std::optional<std::chrono::milliseconds> cap) {
  std::lock_guard lock(Lock());
  Cap() = cap;
}

std::optional<std::chrono::milliseconds> CallTimeoutCap() {
  std::lock_guard lock(Lock());
  return Cap();
}

bool ShouldFail(Step step, HRESULT* hr) {
  std::lock_guard lock(Lock());
  auto armed = Table().find(step);
  if (armed == Table().end()) return false;
  if (hr) *hr = armed->second;
  Table().erase(armed);
  return true;
}

}  // namespace soap::testing
