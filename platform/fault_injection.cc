#include "platform/fault_injection.h"

#include <mutex>

namespace platform::fault {
namespace internal {

std::atomic<bool> armed = false;

namespace {

struct Plan {
  Layer layer = Layer::kSocket;
  std::size_t calls_left = 0;
  int error = 0;
  bool reached = false;
};

std::mutex plan_mutex;
Plan plan;  // guarded by plan_mutex

}  // namespace

bool Reached(Layer layer, int* error) {
  std::lock_guard lock(plan_mutex);
  if (plan.layer != layer || plan.calls_left == 0 || --plan.calls_left != 0) return false;
  plan.reached = true;
  armed.store(false, std::memory_order_relaxed);
  *error = plan.error;
  return true;
}

}  // namespace internal

FailNthCall::FailNthCall(Layer layer, std::size_t nth, int error) {
  std::lock_guard lock(internal::plan_mutex);
  internal::plan = {layer, nth, error, false};
  internal::armed.store(nth != 0, std::memory_order_relaxed);
}

FailNthCall::~FailNthCall() {
  std::lock_guard lock(internal::plan_mutex);
  internal::plan.calls_left = 0;
  internal::armed.store(false, std::memory_order_relaxed);
}

bool FailNthCall::reached() const {
  std::lock_guard lock(internal::plan_mutex);
  return internal::plan.reached;
}

}  // namespace platform::fault
