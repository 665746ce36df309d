// The client's duplex session channel over net.tcp: one TCP connection, message framing, and,
// when secured, the Negotiate stream under the framing from the preamble end on. The channel
// carries envelopes as opaque bytes; the envelope layer above gives them meaning.
//
//   created --Open--> opening --> open --Close--> closing --> closed
//                        |          |                           ^
//                        +----------+--> faulted --Close--------+
//
// Any failure of Open, Send or Receive, and Abort, leave the channel faulted; a faulted channel
// only closes. One thread uses a channel at a time, except Abort, which any thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "soap/cancellation.h"
#include "soap/endpoint_address.h"
#include "soap/framed_stream.h"
#include "soap/negotiate_context.h"
#include "soap/stream.h"

namespace soap {

enum class SecurityMode : std::uint8_t {
  kNone = 0,       // plain framing, for peers without Windows security
  kNegotiate = 1,  // Negotiate with integrity and confidentiality; the default
};

struct ChannelSettings {
  SecurityMode security = SecurityMode::kNegotiate;
  NegotiateMechanisms mechanisms = NegotiateMechanisms::kAny;
  // The largest envelope accepted from the service. Framing lengths stop at 0x7FFFFFFF, so the
  // default is no limit; memory is taken only as bytes arrive.
  std::uint32_t max_message_size = 0xFFFFFFFF;
};

enum class ChannelState : std::uint8_t {
  kCreated = 0,
  kOpening = 1,
  kOpen = 2,
  kFaulted = 3,
  kClosing = 4,
  kClosed = 5,
};

class ClientChannel {
 public:
  explicit ClientChannel(const ChannelSettings& settings) : settings_(settings) {}
  ClientChannel(const ClientChannel&) = delete;
  ClientChannel& operator=(const ClientChannel&) = delete;

  // Connects to `url` (net.tcp://host:port/path, the via of the session) and opens the session
  // by `deadline`, in one attempt: nothing is retried. Only from created (else
  // WS_E_INVALID_OPERATION). Failures: the address (WS_E_INVALID_ENDPOINT_URL), the connection
  // (see tcp.h), the handshake (see negotiate_stream.h), a framing fault from the service (see
  // framing_fault.h), malformed framing (WS_E_INVALID_FORMAT), no ack by `deadline`
  // (WS_E_OPERATION_TIMED_OUT).
  HRESULT Open(std::string_view url, Deadline deadline);

  // Sends one envelope. Only when open (WS_E_OBJECT_FAULTED when faulted, else
  // WS_E_INVALID_OPERATION).
  HRESULT Send(std::span<const std::uint8_t> envelope, Deadline deadline);

  // Receives the next envelope into *envelope. WS_E_ENDPOINT_DISCONNECTED when the service ends
  // the session or closes the connection instead, WS_E_QUOTA_EXCEEDED for an envelope over
  // max_message_size, WS_E_INVALID_FORMAT for malformed or truncated framing, a framing fault's
  // own HRESULT, or the stream's failure.
  HRESULT Receive(std::vector<std::uint8_t>* envelope, Deadline deadline);

  // Sends the end record and waits for the service's end record or for it to close the
  // connection (peers do either). A faulted channel fails with WS_E_OBJECT_FAULTED. The channel
  // ends closed, its connection released, whatever the result.
  HRESULT Close(Deadline deadline);

  // Cancels the wait in progress, which fails with WS_E_OPERATION_ABORTED, and faults the
  // channel. Thread-safe.
  void Abort();

  ChannelState state() const { return state_; }

  // Why the last operation failed, for diagnostics.
  const std::string& error_text() const { return error_text_; }

 private:
  HRESULT Upgrade(const EndpointAddress& address, Deadline deadline);
  HRESULT ExpectRecord(framing::RecordType expected, Deadline deadline);
  HRESULT CheckOpen() const;
  HRESULT Fault(HRESULT hr, std::string text);
  HRESULT IoFailure(HRESULT hr);

  const ChannelSettings settings_;
  std::atomic<ChannelState> state_ = ChannelState::kCreated;
  Cancellation cancel_;
  std::unique_ptr<FramedStream> framed_;
  std::string error_text_;
};

}  // namespace soap
