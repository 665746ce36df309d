// A byte stream between two peers, and the deadlines its waits keep. The TCP connection and the
// Negotiate stream on top of it are streams; a channel reads and writes through one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/errors.h"

namespace soap {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// No deadline: wait as long as it takes.
inline constexpr Deadline kNoDeadline = Deadline::max();

// The deadline `timeout` from now; a timeout too large to add is no deadline.
inline Deadline DeadlineAfter(std::chrono::milliseconds timeout) {
  const Deadline now = Clock::now();
  if (timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(kNoDeadline - now)) {
    return kNoDeadline;
  }
  return now + timeout;
}

// Failures every stream reports alike: WS_E_OPERATION_TIMED_OUT when the deadline passes,
// WS_E_OPERATION_ABORTED when the wait is cancelled, WS_E_ENDPOINT_DISCONNECTED when the
// connection is reset or ends early. A stream is used by one thread at a time.
class Stream {
 public:
  virtual ~Stream() = default;

  // Sends all of `bytes`.
  virtual HRESULT Write(std::span<const std::uint8_t> bytes, Deadline deadline) = 0;

  // Waits for bytes and reads what has arrived, at most `buffer.size()`, into `buffer`; sets
  // *received, which is 0 only when the peer has ended the stream in order.
  virtual HRESULT Read(std::span<std::uint8_t> buffer, Deadline deadline,
                       std::size_t* received) = 0;

  // Ends the sending direction in order; the peer then reads the end of the stream.
  virtual void ShutdownWrite() = 0;
};

// Reads exactly `buffer.size()` bytes; an orderly end before that is WS_E_ENDPOINT_DISCONNECTED.
HRESULT ReadExactly(Stream& stream, std::span<std::uint8_t> buffer, Deadline deadline);

}  // namespace soap
