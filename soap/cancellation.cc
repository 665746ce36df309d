#include "soap/cancellation.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace soap {
namespace {

void Signal(int fd) {
  const std::uint64_t one = 1;
  // The counter only grows; a full counter is still readable, so a failed write loses nothing.
  [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
}

}  // namespace

Cancellation::~Cancellation() {
  if (fd_ >= 0) close(fd_);
}

void Cancellation::Cancel() {
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    if (fd_ >= 0) Signal(fd_);
  }
  cancelled_signal_.notify_all();
}

bool Cancellation::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool Cancellation::WaitFor(std::chrono::nanoseconds timeout) const {
  std::unique_lock lock(mutex_);
  return cancelled_signal_.wait_for(lock, timeout, [this] { return cancelled_; });
}

int Cancellation::fd() const {
  std::lock_guard lock(mutex_);
  if (!fd_made_) {
    fd_made_ = true;
    fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ >= 0 && cancelled_) Signal(fd_);
  }
  return fd_;
}

}  // namespace soap
