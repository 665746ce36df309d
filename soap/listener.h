// The server side of net.tcp duplex sessions: accepts connections, reads each client's preamble
// (with the upgrade to the Negotiate stream when secured), acknowledges it, then hands every
// request envelope to the session's handler and sends back its reply, until the client ends the
// session. One thread waits on every connection at once; a connection takes a worker thread only
// while a step that takes time runs (a handshake step, unsealing, a request), once the whole
// message for it has arrived. So idle, slow and half-signed-in clients hold no thread, and every
// limit below bounds what a client can hold. A client that misbehaves or vanishes ends only its
// own session.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "soap/cancellation.h"
#include "soap/channel.h"
#include "soap/negotiate_context.h"
#include "soap/tcp.h"

namespace soap {

struct ListenerSettings {
  std::string address = "127.0.0.1";  // a literal address of this machine
  std::uint16_t port = 0;             // 0 picks a free port
  // The path of the vias served ("/Service"); a session for another path is refused with the
  // EndpointNotFound fault. Empty serves any path.
  std::string path;
  SecurityMode security = SecurityMode::kNegotiate;
  NegotiateServerSettings negotiate;

  // The limits, each named as a WCF service names its own. A client beyond one is told with a
  // framing fault where framing has one, else its connection closes; either way on_refused
  // hears of it.

  // The largest request accepted; a larger one ends its session with the
  // MaxMessageSizeExceededFault fault. WCF's default of 64 KB is too small for the contract's
  // larger requests (the columns of a large folder's items, a drop of many files).
  std::uint32_t max_message_size = 4 * 1024 * 1024;
  // Connections open at once, sessions or not (a waiting connection costs no thread and a few
  // KB); a client beyond them gets the ServerTooBusy fault.
  std::size_t max_connections = 10000;
  // Connections whose session has not yet begun (reading the preamble, signing in); beyond
  // them, ServerTooBusy.
  std::size_t max_pending_sessions = 1000;
  // Steps run at once, and so the worker threads made (WCF's concurrent calls: 16 per
  // processor); work beyond them waits its turn.
  std::size_t max_concurrent_calls = 16 * std::max(1u, std::thread::hardware_concurrency());
  // Time a client has from connecting to its upgrade request or preamble end (WCF's channel
  // initialization timeout), then to finish signing in and its preamble.
  std::chrono::milliseconds preamble_timeout{30000};
  std::chrono::milliseconds handshake_timeout{30000};
  // Time a session may wait for its next request (WCF's receive timeout), and a request, once
  // begun, has to arrive whole.
  std::chrono::milliseconds idle_timeout{600000};
  std::chrono::milliseconds message_timeout{60000};
  // Time a reply may wait for the client to read it (WCF's send timeout).
  std::chrono::milliseconds send_timeout{60000};
  // Failed sign-ins of one account from one address that go unhindered; each further attempt
  // waits its turn for a pause that doubles up to 30 s. A listing by a user who mistyped the
  // password fails every call it makes (about fifteen), so two such listings go free.
  int free_sign_in_failures = 32;

  // Told of each client refused before its session began, or whose session a limit or its
  // misbehaviour cut short: its address ("127.0.0.1:40312") and why (a failed sign-in with the
  // security library's account, a security setting that does not match, a path not served, a
  // broken preamble, a limit passed). Never anything the client sent to sign in. Called from
  // the listener's threads; may be empty.
  std::function<void(std::string_view client, std::string_view reason)> on_refused;
};

// Answers one request of a session: the request envelope's bytes in, the reply's out. A
// failure (or an exception) ends the session without a reply.
using MessageHandler =
    std::function<HRESULT(std::span<const std::uint8_t> request, std::vector<std::uint8_t>* reply)>;

// Who is on the other end of a session, as its preamble established.
struct SessionPeer {
  SecurityMode security = SecurityMode::kNone;
  // With Negotiate, the client's authenticated name (NegotiateContext::peer_name; empty for an
  // anonymous client); empty without security.
  std::string user;
  // Cancelled once the client has gone or the listener stops, so that work it asked for can
  // end early; lives as long as the session's handler.
  const Cancellation* gone = nullptr;
};

// Makes the handler of a new session, before its first request, so that each session keeps its
// own state (session dictionaries, the peer it serves). Called on worker threads, for many
// sessions at once: must be thread-safe.
using PeerSessionFactory = std::function<MessageHandler(const SessionPeer& peer)>;
// The same, for handlers that need not know who the client is.
using SessionFactory = std::function<MessageHandler()>;

class Listener {
 public:
  // Listens and starts serving on threads of its own. Failures: see TcpListener::Listen, and
  // E_OUTOFMEMORY when the listener's thread or descriptors cannot be made.
  static HRESULT Start(const ListenerSettings& settings, PeerSessionFactory factory,
                       std::unique_ptr<Listener>* listener);
  static HRESULT Start(const ListenerSettings& settings, SessionFactory factory,
                       std::unique_ptr<Listener>* listener);

  // Stops: see Stop.
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::uint16_t port() const { return port_; }

  // Connections taken into a session (not refused at once), since the start.
  std::size_t sessions_started() const;

  // Stops listening (new clients are refused), tells every session's work that its client has
  // gone, waits for it and closes every connection. Idempotent; not to be called from a handler.
  void Stop();

 private:
  class Loop;
  explicit Listener(std::unique_ptr<Loop> loop, std::uint16_t port);

  std::unique_ptr<Loop> loop_;
  const std::uint16_t port_;
};

}  // namespace soap
