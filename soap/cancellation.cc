#include "soap/cancellation.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace soap {

Cancellation::Cancellation() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Cancellation::~Cancellation() {
  if (fd_ >= 0) close(fd_);
}

void Cancellation::Cancel() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // The counter only grows; a full counter is still readable, so a failed write loses nothing.
  [[maybe_unused]] ssize_t written = write(fd_, &one, sizeof one);
}

bool Cancellation::cancelled() const {
  if (fd_ < 0) return false;
  pollfd entry{fd_, POLLIN, 0};
  return poll(&entry, 1, 0) == 1;
}

}  // namespace soap
