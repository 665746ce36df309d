#include "folder/picker_gate.h"

#include <atomic>

#include "module/host_tests.h"
#include "platform/errors.h"

namespace RuvuvOdorazazavOD {

namespace {

// Concurrent first calls compute the same answer, so whichever stores first is right.
std::atomic<bool> tested{false};
std::atomic<bool> allowed{false};

}  // namespace

bool HostAllowsEnumeration() {
  if (!tested.load(std::memory_order_acquire)) {
    bool picker_host = false;
    if (FAILED(IsPickerHost(picker_host))) return false;
    allowed.store(!picker_host, std::memory_order_relaxed);
    tested.store(true, std::memory_order_release);
  }
  return allowed.load(std::memory_order_relaxed);
}

namespace testing {

void ResetPickerGate() {
  tested.store(false);
  allowed.store(false);
}

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
