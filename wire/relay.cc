/*
 * Accepts clients, carries their traffic to one service and tells an observer what crosses. Start
 * checks the addresses and picks one of two modes. Passing through, an accept thread gives each
 * client a worker that copies bytes with one pump for each direction; ending the security, a
 * listener calls a handler that forwards whole envelopes over a session of its own. Both modes
 * number connections through NextConnection and make observer calls under one mutex, so the
 * observer must not call back into Stop. Stop must release or join whatever still reports before
 * the relay's members go.
 */
#include "wire/relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

#include "soap/channel.h"

namespace wire {
namespace {

// Bounds the connection to the service, a whole request and reply when ending the security, and
// the closing of that session. The pumps wait without a deadline.
constexpr std::chrono::seconds kServiceTimeout{60};

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The literal address to listen on: "localhost" is 127.0.0.1.
std::string ListenAddress(const soap::EndpointAddress& address) {
  return address.host == "localhost" ? "127.0.0.1" : address.host;
}

// A URL may ask for any free port with 0, which the address parser refuses: read it as 1.
HRESULT ParseListenUrl(const std::string& url, soap::EndpointAddress* address, bool* any_port) {
  std::string parsed = url;
  const std::size_t zero = parsed.find(":0/");
  *any_port = zero != std::string::npos;
  if (*any_port) parsed.replace(zero, 3, ":1/");
  HRESULT hr = soap::ParseEndpointAddress(parsed, address);
  if (*any_port) address->port = 0;
  return hr;
}

std::string UrlWithPort(const soap::EndpointAddress& address, std::uint16_t port) {
  return "net.tcp://" + address.host + ":" + std::to_string(port) + address.path;
}

}  // namespace

HRESULT Relay::Start(const RelaySettings& settings, RelayObserver observer,
                     std::unique_ptr<Relay>* relay, std::string* error) {
  // The caller's pointer stays null on every failure. A relay it already held is destroyed here,
  // and so stopped.
  relay->reset();
  soap::EndpointAddress listen, to;
  bool any_port = false;
  if (FAILED(ParseListenUrl(settings.listen, &listen, &any_port))) {
    *error = "--listen " + settings.listen + " is not a net.tcp address";
    return E_INVALIDARG;
  }
  if (FAILED(soap::ParseEndpointAddress(settings.to, &to))) {
    *error = "--to " + settings.to + " is not a net.tcp address";
    return E_INVALIDARG;
  }
  if (settings.terminate_security && !IsLoopback(listen.host)) {
    *error = "--terminate-security listens on a loopback address only, not " + listen.host;
    return E_INVALIDARG;
  }
  std::unique_ptr<Relay> started(new Relay(settings, std::move(observer), to));
  HRESULT hr = settings.terminate_security ? started->StartEndingSecurity(listen, error)
                                           : started->StartPassingThrough(listen);
  if (FAILED(hr)) {
    // A reason written by the start step is kept, so the caller must pass in an empty string.
    if (error->empty()) *error = "cannot listen on " + settings.listen;
    return hr;
  }
  *relay = std::move(started);
  return S_OK;
}

Relay::~Relay() {
  Stop();
}

void Relay::Stop() {
  std::vector<Worker> connections;
  {
    std::lock_guard lock(mutex_);
    // A second call returns at once, even while the first is still joining threads.
    if (stopped_) return;
    stopped_ = true;
  }
  cancel_.Cancel();
  // Done without the mutex, because the handlers and the end of their sessions take it to report.
  listener_.reset();  // stops it, and ends the sessions whose handlers report to the observer
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    // The accept thread has ended by now, so no worker can be added after the swap. The joins
    // happen outside the lock since workers need it for their last report.
    connections.swap(connections_);
  }
  for (Worker& connection : connections) connection.thread.join();
}

// Numbers start at 1. The observer hears of the connection before the caller gets its number, and
// the caller must not hold the mutex.
std::uint64_t Relay::NextConnection(const std::string& description) {
  std::lock_guard lock(mutex_);
  const std::uint64_t connection = ++connections_opened_;
  if (observer_.opened) observer_.opened(connection, description);
  return connection;
}

// Passing through

HRESULT Relay::StartPassingThrough(const soap::EndpointAddress& listen) {
  HRESULT hr = soap::TcpListener::Listen(ListenAddress(listen), listen.port, &socket_);
  if (FAILED(hr)) return hr;
  // The port is read back from the socket, as the URL may have asked for 0.
  url_ = UrlWithPort(listen, socket_->port());
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return S_OK;
}

void Relay::AcceptLoop() {
  for (;;) {
    std::unique_ptr<soap::TcpConnection> client;
    if (FAILED(socket_->Accept(soap::kNoDeadline, &cancel_, &client))) return;
    std::lock_guard lock(mutex_);
    // Checked under the lock that Stop takes to set the flag, so a client accepted during a stop
    // is dropped, not given a worker.
    if (stopped_) return;
    // Joining under the lock cannot deadlock here: a worker sets its flag after its last use of
    // the mutex.
    std::erase_if(connections_, [](Worker& worker) {
      if (!*worker.done) return false;
      worker.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, done, client = std::move(client)]() mutable {
      PassThrough(std::move(client), NextConnection("a client to " + settings_.to));
      *done = true;
    });
    connections_.push_back({std::move(thread), std::move(done)});
  }
}

// If the service cannot be reached, the observer sees the connection open and close with no bytes
// between.
void Relay::PassThrough(std::unique_ptr<soap::TcpConnection> client, std::uint64_t connection) {
  std::unique_ptr<soap::TcpConnection> service;
  if (SUCCEEDED(soap::TcpConnection::Connect(
          to_.host, to_.port, soap::DeadlineAfter(kServiceTimeout), &cancel_, &service))) {
    std::thread down([&] { Pump(*service, *client, connection, Direction::kServerToClient); });
    Pump(*client, *service, connection, Direction::kClientToServer);
    down.join();
  }
  // Both pumps have ended, so this is the last report for the connection.
  std::lock_guard lock(mutex_);
  if (observer_.closed) observer_.closed(connection);
}

void Relay::Pump(soap::TcpConnection& from, soap::TcpConnection& to, std::uint64_t connection,
                 Direction direction) {
  // Pieces follow the reads, not record boundaries: 150,000 bytes cross in three pieces or more.
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    std::size_t received = 0;
    if (FAILED(from.Read(buffer, soap::kNoDeadline, &received)) || received == 0) break;
    const std::span<const std::uint8_t> piece = std::span(buffer).first(received);
    {
      // The lock is released before the write, so a slow receiver does not hold up the other
      // connections.
      std::lock_guard lock(mutex_);
      if (observer_.bytes) observer_.bytes(connection, direction, piece);
    }
    if (FAILED(to.Write(piece, soap::kNoDeadline))) break;
  }
  // Passes on the end of this direction alone; the other pump goes on until its own side ends.
  to.ShutdownWrite();
}

// Ending the security

HRESULT Relay::StartEndingSecurity(const soap::EndpointAddress& listen, std::string* error) {
  if (settings_.ntlm_user_file.empty()) {
    *error = "--terminate-security needs --ntlm-user-file FILE";
    return E_INVALIDARG;
  }
  // The security library reads the file by the name in the environment, for both sides: the
  // file's keys, derived once, rather than its passwords.
  HRESULT hr = soap::NtlmKeyFile::DeriveAsDefault(settings_.ntlm_user_file, &keys_, error);
  if (FAILED(hr)) return hr;
  soap::ListenerSettings settings;
  settings.address = ListenAddress(listen);
  settings.port = listen.port;
  settings.security = soap::SecurityMode::kNegotiate;
  hr = soap::Listener::Start(
      settings,
      [this](const soap::SessionPeer& peer) {
        return EndSecurityFor(
            NextConnection((peer.user.empty() ? std::string("an anonymous client") : peer.user) +
                           " to " + settings_.to));
      },
      &listener_);
  if (FAILED(hr)) return hr;
  url_ = UrlWithPort(listen, listener_->port());
  return S_OK;
}

soap::MessageHandler Relay::EndSecurityFor(std::uint64_t connection) {
  // The session to the service opens with the client's first request and lives as long as the
  // client's session does (the handler's copies share it).
  struct ServiceSession {
    ServiceSession(Relay* owner, std::uint64_t id) : relay(owner), connection(id) {}
    // Runs when the last copy of the handler goes. A channel that never opened or has failed is
    // not closed, and the close, which may take up to a minute, comes before the lock is taken.
    ~ServiceSession() {
      if (channel.state() == soap::ChannelState::kOpen) {
        channel.Close(soap::DeadlineAfter(kServiceTimeout));
      }
      std::lock_guard lock(relay->mutex_);
      if (relay->observer_.closed) relay->observer_.closed(connection);
    }
    Relay* relay;
    std::uint64_t connection;
    soap::ClientChannel channel{soap::ChannelSettings{}};
  };
  auto session = std::make_shared<ServiceSession>(this, connection);
  return [this, session](std::span<const std::uint8_t> request, std::vector<std::uint8_t>* reply) {
    {
      std::lock_guard lock(mutex_);
      if (observer_.envelope)
        observer_.envelope(session->connection, Direction::kClientToServer, request);
    }
    // One deadline covers opening, sending and receiving: if opening takes 20 seconds, 40 remain
    // for the rest.
    const soap::Deadline deadline = soap::DeadlineAfter(kServiceTimeout);
    HRESULT hr = S_OK;
    // Only a new channel is opened. Later requests reuse it, and one that has failed is not opened
    // again.
    if (session->channel.state() == soap::ChannelState::kCreated) {
      hr = session->channel.Open(settings_.to, deadline);
    }
    if (SUCCEEDED(hr)) hr = session->channel.Send(request, deadline);
    if (SUCCEEDED(hr)) hr = session->channel.Receive(reply, deadline);
    if (FAILED(hr)) return hr;  // the client's session ends, as the service's did
    // The reply is reported before the handler returns it. A failed exchange leaves its request
    // reported without a reply.
    std::lock_guard lock(mutex_);
    if (observer_.envelope)
      observer_.envelope(session->connection, Direction::kServerToClient, *reply);
    return S_OK;
  };
}

}  // namespace wire
