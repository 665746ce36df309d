// A signal that ends waits early: every socket wait that is handed a Cancellation returns
// WS_E_OPERATION_ABORTED once Cancel has been called, from any thread. Used to stop a listener
// and the connections it serves.
#pragma once

namespace soap {

class Cancellation {
 public:
  Cancellation();
  ~Cancellation();
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  // Idempotent; thread-safe.
  void Cancel();
  bool cancelled() const;

  // A descriptor that becomes readable once cancelled, for poll(); -1 if none could be made,
  // in which case waits cannot be cut short (they still end at their deadline).
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace soap
