// The client session channel: open (connect, preamble, upgrade, ack), envelopes, close.
#include "soap/channel.h"

#include <algorithm>

#include "soap/framing_encoder.h"
#include "soap/framing_fault.h"
#include "soap/negotiate_stream.h"
#include "soap/tcp.h"

namespace soap {

using framing::FrameDecoder;
using Record = framing::RecordType;

HRESULT ClientChannel::Fault(HRESULT hr, std::string text) {
  error_text_ = std::move(text);
  state_ = ChannelState::kFaulted;
  return hr;
}

HRESULT ClientChannel::IoFailure(HRESULT hr) {
  switch (hr) {
    case WS_E_INVALID_FORMAT:
      return Fault(hr, "the service's framing is malformed or cut short");
    case WS_E_QUOTA_EXCEEDED:
      return Fault(hr, "a message from the service is larger than the channel accepts");
    case WS_E_OPERATION_TIMED_OUT:
      return Fault(hr, "the service did not answer in time");
    case WS_E_OPERATION_ABORTED:
      return Fault(hr, "the channel was aborted");
    default:
      return Fault(hr, "the connection to the service failed");
  }
}

HRESULT ClientChannel::CheckOpen() const {
  switch (state_) {
    case ChannelState::kOpen:
      return S_OK;
    case ChannelState::kFaulted:
      return WS_E_OBJECT_FAULTED;
    default:
      return WS_E_INVALID_OPERATION;
  }
}

// Reads one record, which must be `expected`; a framing fault or an end of the connection in
// its place is reported as such.
HRESULT ClientChannel::ExpectRecord(Record expected, Deadline deadline) {
  bool ended = false;
  HRESULT hr = framed_->ReadRecord(deadline, &ended);
  if (FAILED(hr)) return IoFailure(hr);
  if (ended) return Fault(WS_E_ENDPOINT_DISCONNECTED, "the service closed the connection");
  const FrameDecoder& decoder = framed_->decoder();
  if (decoder.record() == Record::kFault) {
    return Fault(framing::FramingFaultHresult(framing::ParseFramingFault(decoder.text())),
                 "the service refused the session: " + decoder.text());
  }
  if (decoder.record() != expected) {
    return Fault(WS_E_INVALID_FORMAT, "the service answered the preamble out of order");
  }
  return S_OK;
}

HRESULT ClientChannel::Upgrade(const EndpointAddress& address, Deadline deadline) {
  HRESULT hr = ExpectRecord(Record::kUpgradeResponse, deadline);
  if (FAILED(hr)) return hr;
  std::unique_ptr<Stream> raw;
  hr = framed_->TakeStream(&raw);
  if (FAILED(hr)) return Fault(hr, "the service spoke before the handshake");
  NegotiateClientSettings negotiate;
  negotiate.target_host = address.host;
  negotiate.mechanisms = settings_.mechanisms;
  std::unique_ptr<NegotiateStream> secured;
  std::string text;
  hr = NegotiateStream::Client(std::move(raw), negotiate, deadline, &secured, &text);
  if (FAILED(hr)) return Fault(hr, "the security negotiation failed: " + text);
  framed_->SetStream(std::move(secured));
  return S_OK;
}

HRESULT ClientChannel::Open(std::string_view url, Deadline deadline) {
  error_text_.clear();
  ChannelState expected = ChannelState::kCreated;
  if (!state_.compare_exchange_strong(expected, ChannelState::kOpening)) {
    return WS_E_INVALID_OPERATION;
  }
  EndpointAddress address;
  HRESULT hr = ParseEndpointAddress(url, &address);
  if (FAILED(hr)) return Fault(hr, "the address is not a net.tcp URL");
  std::unique_ptr<TcpConnection> connection;
  hr = TcpConnection::Connect(address.host, address.port, deadline, &cancel_, &connection);
  if (FAILED(hr)) return Fault(hr, "the service cannot be reached at " + address.url);
  const bool secured = settings_.security == SecurityMode::kNegotiate;
  std::vector<std::uint8_t> preamble;
  hr = framing::AppendPreamble(address.url, &preamble);
  if (SUCCEEDED(hr) && secured)
    hr = framing::AppendUpgradeRequest(framing::kNegotiateUpgrade, &preamble);
  if (FAILED(hr)) return Fault(WS_E_INVALID_ENDPOINT_URL, "the address is too long for a via");
  if (!secured) framing::AppendPreambleEnd(&preamble);

  FrameDecoder::Limits limits;
  limits.max_envelope_size = std::min(settings_.max_message_size, framing::kMaxEnvelopeSize);
  framed_ =
      std::make_unique<FramedStream>(std::move(connection), FrameDecoder::Role::kClient, limits);
  hr = framed_->Write(preamble, deadline);
  if (FAILED(hr)) return IoFailure(hr);
  if (secured) {
    hr = Upgrade(address, deadline);
    if (FAILED(hr)) return hr;
    std::vector<std::uint8_t> end;
    framing::AppendPreambleEnd(&end);
    hr = framed_->Write(end, deadline);
    if (FAILED(hr)) return IoFailure(hr);
  }
  hr = ExpectRecord(Record::kPreambleAck, deadline);
  if (FAILED(hr)) return hr;
  ChannelState opening = ChannelState::kOpening;
  // Abort may have faulted the channel meanwhile.
  if (!state_.compare_exchange_strong(opening, ChannelState::kOpen)) {
    return Fault(WS_E_OPERATION_ABORTED, "the channel was aborted");
  }
  return S_OK;
}

HRESULT ClientChannel::Send(std::span<const std::uint8_t> envelope, Deadline deadline) {
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  std::vector<std::uint8_t> record;
  hr = framing::AppendSizedEnvelope(envelope, &record);
  if (FAILED(hr)) return hr;  // too large to frame; nothing was sent
  hr = framed_->Write(record, deadline);
  if (FAILED(hr)) return IoFailure(hr);
  return S_OK;
}

HRESULT ClientChannel::Receive(std::vector<std::uint8_t>* envelope, Deadline deadline) {
  envelope->clear();
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  bool ended = false;
  hr = framed_->ReadRecord(deadline, &ended);
  if (FAILED(hr)) return IoFailure(hr);
  if (ended) return Fault(WS_E_ENDPOINT_DISCONNECTED, "the service closed the connection");
  FrameDecoder& decoder = framed_->decoder();
  switch (decoder.record()) {
    case Record::kSizedEnvelope:
      *envelope = decoder.TakeEnvelope();
      return S_OK;
    case Record::kFault:
      return Fault(framing::FramingFaultHresult(framing::ParseFramingFault(decoder.text())),
                   "the service sent a framing fault: " + decoder.text());
    default:  // the end record
      return Fault(WS_E_ENDPOINT_DISCONNECTED, "the service ended the session");
  }
}

HRESULT ClientChannel::Close(Deadline deadline) {
  HRESULT hr = S_OK;
  switch (state_) {
    case ChannelState::kOpen: {
      state_ = ChannelState::kClosing;
      std::vector<std::uint8_t> end;
      framing::AppendEnd(&end);
      hr = framed_->Write(end, deadline);
      if (SUCCEEDED(hr)) framed_->ShutdownWrite();
      // Whatever is still on its way (a late reply) is passed over until the service's end.
      while (SUCCEEDED(hr)) {
        bool ended = false;
        hr = framed_->ReadRecord(deadline, &ended);
        if (FAILED(hr) || ended) break;
        const FrameDecoder& decoder = framed_->decoder();
        if (decoder.record() == Record::kEnd) break;
        if (decoder.record() == Record::kFault) {
          hr = framing::FramingFaultHresult(framing::ParseFramingFault(decoder.text()));
        }
      }
      if (FAILED(hr)) error_text_ = "the session did not close cleanly";
      break;
    }
    case ChannelState::kCreated:
    case ChannelState::kClosed:
      break;
    default:  // faulted, or aborted while opening
      hr = WS_E_OBJECT_FAULTED;
      break;
  }
  framed_.reset();
  state_ = ChannelState::kClosed;
  return hr;
}

void ClientChannel::Abort() {
  cancel_.Cancel();
  ChannelState current = state_;
  while (current != ChannelState::kClosed &&
         !state_.compare_exchange_weak(current, ChannelState::kFaulted)) {
  }
}

}  // namespace soap
