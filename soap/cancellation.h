// A signal that ends waits early: every socket wait that is handed a Cancellation returns
// WS_E_OPERATION_ABORTED once Cancel has been called, from any thread, and WaitFor returns at
// once. Used to stop a listener and the connections it serves, and to tell a service's call that
// its client has gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace soap {

class Cancellation {
 public:
  Cancellation() = default;
  ~Cancellation();
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  // Idempotent; thread-safe.
  void Cancel();
  bool cancelled() const;

  // Waits until cancelled or `timeout` has passed; true when cancelled.
  bool WaitFor(std::chrono::nanoseconds timeout) const;

  // A descriptor that becomes readable once cancelled, for poll(); -1 if none could be made,
  // in which case waits cannot be cut short (they still end at their deadline). Made on first
  // use: a listener keeps one Cancellation per connection and polls none of them.
  int fd() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cancelled_signal_;
  mutable int fd_ = -1;
  mutable bool fd_made_ = false;
  bool cancelled_ = false;
};

}  // namespace soap
