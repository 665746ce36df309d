// The listener: an accepting thread, and per connection a session that reads the preamble,
// upgrades, acknowledges, and answers requests until the client ends the session.
#include "soap/listener.h"

#include <algorithm>

#include "platform/message_table.h"
#include "platform/text.h"
#include "soap/endpoint_address.h"
#include "soap/fault_injection.h"
#include "soap/framed_stream.h"
#include "soap/framing_encoder.h"
#include "soap/negotiate_stream.h"

namespace soap {
namespace {

using framing::FrameDecoder;
using framing::FramingFault;
using Record = framing::RecordType;
using testing::ShouldFail;
using testing::Step;

// How long a refused client is given to read the fault before the connection closes.
constexpr std::chrono::milliseconds kRefusalLinger{1000};

// The pause after an accept that failed for want of resources.
constexpr std::chrono::milliseconds kAcceptRetryDelay{10};

std::string Text(HRESULT hr) {
  return platform::Utf16ToUtf8(platform::FailureText(hr));
}

// One client's session, run on its own thread.
class SessionRunner {
 public:
  SessionRunner(const ListenerSettings& settings, std::unique_ptr<TcpConnection> connection)
      : settings_(settings), tcp_(connection.get()), client_(connection->PeerAddress()) {
    FrameDecoder::Limits limits;
    limits.max_envelope_size = std::min(settings.max_message_size, framing::kMaxEnvelopeSize);
    framed_ =
        std::make_unique<FramedStream>(std::move(connection), FrameDecoder::Role::kServer, limits);
  }

  // Reads the preamble up to its end and acknowledges it.
  HRESULT OpenSession() {
    const Deadline deadline = DeadlineAfter(settings_.preamble_timeout);
    bool upgraded = false;
    for (;;) {
      bool ended = false;
      HRESULT hr = framed_->ReadRecord(deadline, &ended);
      if (FAILED(hr)) {
        refusal_ = "its preamble could not be read: " + Text(hr);
        return Refuse(hr, framed_->decoder().rejection());
      }
      if (ended) return WS_E_ENDPOINT_DISCONNECTED;
      const FrameDecoder& decoder = framed_->decoder();
      switch (decoder.record()) {
        case Record::kVia:
          hr = CheckVia(decoder.text());
          break;
        case Record::kUpgradeRequest:
          if (upgraded || settings_.security != SecurityMode::kNegotiate ||
              decoder.text() != framing::kNegotiateUpgrade) {
            refusal_ = settings_.security == SecurityMode::kNegotiate
                           ? "it asked for a security upgrade other than one Negotiate"
                           : "it asked for Negotiate security, which this service does not use";
            return Refuse(WS_E_NOT_SUPPORTED, FramingFault::kUpgradeInvalid);
          }
          hr = Upgrade(deadline);
          upgraded = true;
          break;
        case Record::kPreambleEnd:
          // A secured listener takes no session without the upgrade.
          if (settings_.security == SecurityMode::kNegotiate && !upgraded) {
            refusal_ = "it came without security, and this service asks every client to sign in";
            return Refuse(WS_E_NOT_SUPPORTED, FramingFault::kUpgradeInvalid);
          }
          return Acknowledge(deadline);
        default:  // version, mode, encoding: the decoder has checked them
          break;
      }
      if (FAILED(hr)) return hr;
    }
  }

  // Answers requests until the client ends the session, vanishes or misbehaves.
  void ServeMessages(const MessageHandler& handler) {
    std::vector<std::uint8_t> reply;
    std::vector<std::uint8_t> record;
    for (;;) {
      bool ended = false;
      HRESULT hr = framed_->ReadRecord(DeadlineAfter(settings_.idle_timeout), &ended);
      if (FAILED(hr)) {
        Refuse(hr, framed_->decoder().rejection());
        return;
      }
      if (ended) return;  // closed without an end record: some clients do
      if (framed_->decoder().record() == Record::kEnd) {
        record.clear();
        framing::AppendEnd(&record);
        if (SUCCEEDED(framed_->Write(record, DeadlineAfter(kRefusalLinger)))) {
          framed_->ShutdownWrite();
        }
        return;
      }
      const std::vector<std::uint8_t> request = framed_->decoder().TakeEnvelope();
      reply.clear();
      if (FAILED(handler(request, &reply))) return;
      record.clear();
      if (FAILED(framing::AppendSizedEnvelope(reply, &record))) return;
      if (!SendReply(record)) return;
    }
  }

  const SessionPeer& peer() const { return peer_; }
  // Why the session was refused before it began; empty when it was not (or the client left).
  const std::string& refusal() const { return refusal_; }
  const std::string& client() const { return client_; }

 private:
  HRESULT CheckVia(const std::string& via) {
    EndpointAddress address;
    if (FAILED(ParseEndpointAddress(via, &address)) ||
        (!settings_.path.empty() && address.path != settings_.path)) {
      refusal_ = "it asked for '" + via + "', which this service does not serve";
      return Refuse(WS_E_ENDPOINT_NOT_FOUND, FramingFault::kEndpointNotFound);
    }
    return S_OK;
  }

  HRESULT Upgrade(Deadline deadline) {
    std::vector<std::uint8_t> response;
    framing::AppendUpgradeResponse(&response);
    HRESULT hr = framed_->Write(response, deadline);
    if (FAILED(hr)) return hr;
    std::unique_ptr<Stream> raw;
    hr = framed_->TakeStream(&raw);
    if (FAILED(hr)) return hr;
    std::unique_ptr<NegotiateStream> secured;
    std::string text;
    // A refused client has been told why in the handshake.
    hr = NegotiateStream::Server(std::move(raw), settings_.negotiate, deadline, &secured, &text);
    if (FAILED(hr)) {
      refusal_ = "its sign-in failed: " + (text.empty() ? Text(hr) : text);
      return hr;
    }
    peer_.security = SecurityMode::kNegotiate;
    peer_.user = secured->peer_name();
    framed_->SetStream(std::move(secured));
    return S_OK;
  }

  HRESULT Acknowledge(Deadline deadline) {
    if (ShouldFail(Step::kListenerDropsAck)) {
      framed_->Drain(kNoDeadline);  // until the client gives up, or the listener stops
      return WS_E_OPERATION_ABORTED;
    }
    std::vector<std::uint8_t> ack;
    framing::AppendPreambleAck(&ack);
    return framed_->Write(ack, deadline);
  }

  // Sends a reply record, or, where a test has armed it, breaks it off.
  bool SendReply(std::span<const std::uint8_t> record) {
    const Deadline deadline = DeadlineAfter(settings_.idle_timeout);
    if (ShouldFail(Step::kListenerStallsReply)) {
      framed_->Drain(kNoDeadline);
      return false;
    }
    const bool reset = ShouldFail(Step::kListenerResetsMidReply);
    const bool truncate = !reset && ShouldFail(Step::kListenerTruncatesReply);
    if (!reset && !truncate) return SUCCEEDED(framed_->Write(record, deadline));
    if (SUCCEEDED(framed_->Write(record.first(record.size() / 2), deadline))) {
      if (reset) {
        tcp_->Reset();
      } else {
        framed_->ShutdownWrite();
        framed_->Drain(DeadlineAfter(kRefusalLinger));
      }
    }
    return false;
  }

  // Tells the client why its session ends, when framing has a fault for it.
  HRESULT Refuse(HRESULT hr, FramingFault fault) {
    if (fault == FramingFault::kUnrecognized) return hr;
    std::vector<std::uint8_t> record;
    framing::AppendFault(fault, &record);
    const Deadline deadline = DeadlineAfter(kRefusalLinger);
    if (SUCCEEDED(framed_->Write(record, deadline))) {
      framed_->ShutdownWrite();
      framed_->Drain(deadline);
    }
    return hr;
  }

  const ListenerSettings& settings_;
  TcpConnection* tcp_;        // at the bottom of framed_'s stream
  const std::string client_;  // its address, kept for the log once the connection is gone
  SessionPeer peer_;
  std::string refusal_;
  std::unique_ptr<FramedStream> framed_;
};

}  // namespace

HRESULT Listener::Start(const ListenerSettings& settings, PeerSessionFactory factory,
                        std::unique_ptr<Listener>* listener) {
  listener->reset();
  std::unique_ptr<TcpListener> socket;
  HRESULT hr = TcpListener::Listen(settings.address, settings.port, &socket);
  if (FAILED(hr)) return hr;
  listener->reset(new Listener(settings, std::move(factory), std::move(socket)));
  return S_OK;
}

HRESULT Listener::Start(const ListenerSettings& settings, SessionFactory factory,
                        std::unique_ptr<Listener>* listener) {
  return Start(
      settings, [factory = std::move(factory)](const SessionPeer&) { return factory(); }, listener);
}

Listener::Listener(const ListenerSettings& settings, PeerSessionFactory factory,
                   std::unique_ptr<TcpListener> socket)
    : settings_(settings),
      factory_(std::move(factory)),
      socket_(std::move(socket)),
      port_(socket_->port()) {
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

Listener::~Listener() {
  Stop();
}

void Listener::Stop() {
  cancel_.Cancel();
  if (acceptor_.joinable()) acceptor_.join();
  socket_.reset();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_.clear();
    workers.swap(workers_);
  }
  work_.notify_all();
  for (std::thread& worker : workers) worker.join();
}

bool Listener::Dispatch(std::unique_ptr<TcpConnection>& connection) {
  {
    std::lock_guard lock(mutex_);
    if (idle_workers_ <= pending_.size()) {
      if (workers_.size() >= settings_.max_sessions) return false;
      workers_.emplace_back([this] { WorkerLoop(); });
    }
    pending_.push_back(std::move(connection));
  }
  work_.notify_one();
  return true;
}

void Listener::WorkerLoop() {
  for (;;) {
    std::unique_ptr<TcpConnection> connection;
    {
      std::unique_lock lock(mutex_);
      ++idle_workers_;
      work_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      --idle_workers_;
      if (stopping_) return;
      connection = std::move(pending_.front());
      pending_.pop_front();
    }
    Serve(std::move(connection));
  }
}

void Listener::AcceptLoop() {
  for (;;) {
    std::unique_ptr<TcpConnection> connection;
    const HRESULT hr = socket_->Accept(kNoDeadline, &cancel_, &connection);
    if (hr == WS_E_OPERATION_ABORTED) return;
    if (FAILED(hr)) {
      // Out of descriptors, say: a later accept may succeed; meanwhile do not spin.
      std::this_thread::sleep_for(kAcceptRetryDelay);
      continue;
    }
    if (!Dispatch(connection)) {
      Refused(connection->PeerAddress(),
              "the service serves " + std::to_string(settings_.max_sessions) + " sessions at once");
      std::vector<std::uint8_t> fault;
      framing::AppendFault(FramingFault::kServerTooBusy, &fault);
      connection->Write(fault, DeadlineAfter(kRefusalLinger));
    }
  }
}

void Listener::Refused(const std::string& client, const std::string& reason) const {
  if (!settings_.on_refused) return;
  // A log that throws ends no session and no acceptor.
  try {
    settings_.on_refused(client, reason);
  } catch (...) {
  }
}

void Listener::Serve(std::unique_ptr<TcpConnection> connection) {
  ++sessions_started_;
  SessionRunner runner(settings_, std::move(connection));
  if (FAILED(runner.OpenSession())) {
    if (!runner.refusal().empty()) Refused(runner.client(), runner.refusal());
    return;
  }
  // A handler that throws (out of memory, say) ends its own session, never the service.
  try {
    const MessageHandler handler = factory_(runner.peer());
    runner.ServeMessages(handler);
  } catch (...) {
  }
}

}  // namespace soap
