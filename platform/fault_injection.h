// Fault injection at the Nth call: a seam in the layers where the outside world can refuse
// (sockets, files, allocations of the platform, and the service's store over its database). Each
// layer asks, before each of its calls, whether this is the call a test chose to fail, and if so
// fails it with the error the test chose, taking the path a real failure takes. A harness walks
// N = 1, 2, 3, ... through a whole operation (platform/testing/fault_walk.h) until it runs clean.
//
// When nothing is armed a layer's question is one relaxed atomic load. One plan is armed at a
// time, for the whole process: the calls of every thread count, in the order they come. The same
// counting gives tests a readiness signal (SignalNthCall) in place of a sleep.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::fault {

enum class Layer : std::uint8_t {
  kSocket = 0,      // socket, connect, accept, send, receive and wait calls; an errno value
  kFile = 1,        // the store's file-system steps, the registry's files, a file's creation
                    // (CreateFileW) and a shell item's look at its file; an errno value
  kAllocation = 2,  // the platform's allocator (CoTaskMemAlloc); the error is not used
  kStore = 3,       // the store's database calls; an SQLite result code
};

namespace internal {
extern std::atomic<bool> armed;
bool Reached(Layer layer, int* error);
}  // namespace internal

// For the layers: whether this call of `layer` is the one to fail; if so *error is the error to
// fail it with.
inline bool Fails(Layer layer, int* error) {
  if (!internal::armed.load(std::memory_order_relaxed)) [[likely]] {
    return false;
  }
  return internal::Reached(layer, error);
}

// For the layers over system calls: makes `call` (a system call answering -1 with errno on
// failure) unless this is the call to fail, which then answers -1 with the chosen errno.
template <typename Call>
auto Checked(Layer layer, Call call) -> decltype(call()) {
  int error = 0;
  if (Fails(layer, &error)) {
    errno = error;
    return -1;
  }
  return call();
}

// For tests: fails the `nth` call of `layer` from now (1: the next) with `error`, once, while the
// object lives. Plans do not nest.
class FailNthCall {
 public:
  FailNthCall(Layer layer, std::size_t nth, int error);
  ~FailNthCall();
  FailNthCall(const FailNthCall&) = delete;
  FailNthCall& operator=(const FailNthCall&) = delete;

  // Whether the chosen call came (and failed).
  bool reached() const;
};

// For tests, a readiness signal: runs `signal` when the thread that makes this object reaches its
// `nth` call of `layer` from now, just before the call is made (the call then goes ahead), once,
// while the object lives. Other threads' calls do not count. Takes the place of a plan.
class SignalNthCall {
 public:
  SignalNthCall(Layer layer, std::size_t nth, std::function<void()> signal);
  ~SignalNthCall();
  SignalNthCall(const SignalNthCall&) = delete;
  SignalNthCall& operator=(const SignalNthCall&) = delete;
};

}  // namespace platform::fault
