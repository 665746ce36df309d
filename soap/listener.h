// The server side of net.tcp duplex sessions: accepts connections, reads each client's preamble
// (with the upgrade to the Negotiate stream when secured), acknowledges it, then hands every
// request envelope to the session's handler and sends back its reply, until the client ends the
// session. Each session holds a worker thread for its whole life; workers are made as sessions
// need them, up to the session limit, and kept for the next sessions (a fresh thread pays for
// setting up the security libraries' per-thread state on its first handshake). A client that
// misbehaves or vanishes ends only its own session.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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
  // The largest request accepted; a larger one ends its session with the
  // MaxMessageSizeExceededFault fault.
  std::uint32_t max_message_size = 64 * 1024 * 1024;
  // Time a client has to complete its preamble (the handshake included), and to send each
  // request after the last reply.
  std::chrono::milliseconds preamble_timeout{30000};
  std::chrono::milliseconds idle_timeout{600000};
  // Sessions served at once (and worker threads kept); a client beyond them gets the
  // ServerTooBusy fault.
  std::size_t max_sessions = 128;
  // Told of each client refused before its session began: its address ("127.0.0.1:40312") and
  // why (a failed sign-in with the security library's account, a security setting that does
  // not match, a path not served, a broken preamble, no room). Never anything the client sent
  // to sign in. Called from many sessions' threads at once; may be empty.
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
};

// Makes the handler of a new session, once its preamble is acknowledged, so that each session
// keeps its own state (session dictionaries, the peer it serves). Called on the session's
// thread, for many sessions at once: must be thread-safe.
using PeerSessionFactory = std::function<MessageHandler(const SessionPeer& peer)>;
// The same, for handlers that need not know who the client is.
using SessionFactory = std::function<MessageHandler()>;

class Listener {
 public:
  // Listens and starts accepting on a thread of its own. Failures: see TcpListener::Listen.
  static HRESULT Start(const ListenerSettings& settings, PeerSessionFactory factory,
                       std::unique_ptr<Listener>* listener);
  static HRESULT Start(const ListenerSettings& settings, SessionFactory factory,
                       std::unique_ptr<Listener>* listener);

  // Stops: see Stop.
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::uint16_t port() const { return port_; }

  // Sessions whose preamble began, since the start.
  std::size_t sessions_started() const { return sessions_started_; }

  // Stops listening (new clients are refused), cuts every session short and waits for their
  // threads. Idempotent; not to be called from a handler.
  void Stop();

 private:
  Listener(const ListenerSettings& settings, PeerSessionFactory factory,
           std::unique_ptr<TcpListener> socket);

  void AcceptLoop();
  // Hands the connection to an idle worker or a new one; false when every worker is busy.
  bool Dispatch(std::unique_ptr<TcpConnection>& connection);
  void WorkerLoop();
  void Serve(std::unique_ptr<TcpConnection> connection);
  // Tells settings_.on_refused that `client` was refused and why.
  void Refused(const std::string& client, const std::string& reason) const;

  const ListenerSettings settings_;
  const PeerSessionFactory factory_;
  std::unique_ptr<TcpListener> socket_;
  const std::uint16_t port_;
  Cancellation cancel_;
  std::thread acceptor_;
  std::mutex mutex_;  // guards the members below
  std::condition_variable work_;
  std::deque<std::unique_ptr<TcpConnection>> pending_;
  std::vector<std::thread> workers_;
  std::size_t idle_workers_ = 0;
  bool stopping_ = false;
  std::atomic<std::size_t> sessions_started_ = 0;
};

}  // namespace soap
