#include "platform/fault_injection.h"

#include <mutex>
#include <thread>
#include <utility>

namespace platform::fault {
namespace internal {

std::atomic<bool> armed = false;

namespace {

struct Plan {
  Layer layer = Layer::kSocket;
  std::size_t calls_left = 0;
  int error = 0;
  bool reached = false;
  // A signal's: what to run in place of failing the call, and the one thread whose calls count.
  std::function<void()> signal;
  std::thread::id thread;
};

std::mutex plan_mutex;
Plan plan;  // guarded by plan_mutex

}  // namespace

bool Reached(Layer layer, int* error) {
  std::function<void()> signal;
  {
    std::lock_guard lock(plan_mutex);
    if (plan.layer != layer || plan.calls_left == 0) return false;
    if (plan.signal && plan.thread != std::this_thread::get_id()) return false;
    if (--plan.calls_left != 0) return false;
    plan.reached = true;
    armed.store(false, std::memory_order_relaxed);
    if (!plan.signal) {
      *error = plan.error;
      return true;
    }
    signal = std::move(plan.signal);
  }
  signal();  // unlocked: it may wake a thread that arms the next plan
  return false;
}

}  // namespace internal

namespace {

void Disarm() {
  std::lock_guard lock(internal::plan_mutex);
  internal::plan.calls_left = 0;
  internal::plan.signal = nullptr;
  internal::armed.store(false, std::memory_order_relaxed);
}

}  // namespace

FailNthCall::FailNthCall(Layer layer, std::size_t nth, int error) {
  std::lock_guard lock(internal::plan_mutex);
  internal::plan = {layer, nth, error, false, nullptr, {}};
  internal::armed.store(nth != 0, std::memory_order_relaxed);
}

FailNthCall::~FailNthCall() {
  Disarm();
}

bool FailNthCall::reached() const {
  std::lock_guard lock(internal::plan_mutex);
  return internal::plan.reached;
}

SignalNthCall::SignalNthCall(Layer layer, std::size_t nth, std::function<void()> signal) {
  std::lock_guard lock(internal::plan_mutex);
  internal::plan = {layer, nth, 0, false, std::move(signal), std::this_thread::get_id()};
  internal::armed.store(nth != 0, std::memory_order_relaxed);
}

SignalNthCall::~SignalNthCall() {
  Disarm();
}

}  // namespace platform::fault
