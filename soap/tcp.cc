// Sockets are non-blocking; every wait is a poll() on the socket and the cancellation's
// descriptor, bounded by the deadline.
#include "soap/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fault_injection.h"

namespace soap {
namespace {

// Each socket call is a point where a test may fail it with an errno of its choice
// (platform/fault_injection.h); the call is then not made.
template <typename Call>
auto Checked(Call call) -> decltype(call()) {
  // The result type follows the wrapped call, so `send` and `recv` keep their ssize_t and the
  // others their int.
  return platform::fault::Checked(platform::fault::Layer::kSocket, call);
}

// Turns an errno into one of the header's results. Callers pass errno straight after the failing
// call, before another call can overwrite it. Codes not listed become WS_E_ENDPOINT_FAILURE.
HRESULT SocketErrorHresult(int error) {
  switch (error) {
    case ECONNREFUSED:
      return WS_E_ENDPOINT_NOT_FOUND;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
      return WS_E_ENDPOINT_UNREACHABLE;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN:
      return WS_E_ENDPOINT_DISCONNECTED;
    case ETIMEDOUT:
      return WS_E_OPERATION_TIMED_OUT;
    case EADDRINUSE:
      return WS_E_ADDRESS_IN_USE;
    case EADDRNOTAVAIL:
      return WS_E_ADDRESS_NOT_AVAILABLE;
    case ENOMEM:
    case ENOBUFS:
    case EMFILE:
    case ENFILE:
      return E_OUTOFMEMORY;
    default:
      return WS_E_ENDPOINT_FAILURE;
  }
}

// Waits until `fd` is ready for `events`.
HRESULT Wait(int fd, short events, Deadline deadline, const Cancellation* cancel) {
  // Without a cancellation the second entry has descriptor -1 and the count given to poll() is 1,
  // so its revents stays 0 and the abort check below never fires.
  pollfd entries[2] = {{fd, events, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
  for (;;) {
    int timeout_ms = -1;
    if (deadline != kNoDeadline) {
      // The time left is worked out afresh on each round, so interrupted or shortened polls cannot
      // stretch the deadline. A deadline already past ends the wait without a poll, even if the
      // socket is ready.
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return WS_E_OPERATION_TIMED_OUT;
      // Round up, so that a wait never ends just before its deadline.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      // poll() takes an int of milliseconds, so a longer wait is cut to the largest int. When that
      // runs out, poll() answers 0, neither revents is set, and the loop goes round to check the
      // real deadline. A true timeout is reported the same way.
      timeout_ms = ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
    }
    const int ready =
        Checked([&] { return poll(entries, entries[1].fd >= 0 ? 2 : 1, timeout_ms); });
    if (ready < 0) {
      if (errno == EINTR) continue;
      return SocketErrorHresult(errno);
    }
    // Checked before the socket, so cancellation wins when both are ready.
    if (entries[1].revents != 0) return WS_E_OPERATION_ABORTED;
    if (entries[0].revents != 0) return S_OK;  // ready, or an error the next call reports
  }
}

// SOCK_NONBLOCK is what lets connect() return at once and leave the waiting to Wait. SOCK_CLOEXEC
// is set in the same call, so a child process started meanwhile by another thread cannot inherit
// the descriptor.
int NewSocket(int family) {
  return Checked(
      [&] { return socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP); });
}

void DisableDelay(int fd) {
  // Requests and replies are written whole; waiting to coalesce them only adds latency.
  const int on = 1;
  // The result is ignored on purpose: a connection without the option still works, only with more
  // delay.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Tries a single address. On success the caller owns the descriptor in `*connected`; on failure
// the socket is closed here and `*connected` is left as it was.
HRESULT ConnectOne(const addrinfo& address, Deadline deadline, const Cancellation* cancel,
                   int* connected) {
  const int fd = NewSocket(address.ai_family);
  if (fd < 0) return SocketErrorHresult(errno);
  HRESULT hr = S_OK;
  if (Checked([&] { return connect(fd, address.ai_addr, address.ai_addrlen); }) != 0) {
    if (errno != EINPROGRESS) {
      hr = SocketErrorHresult(errno);
    } else {
      // A connect in progress makes the socket writable when it finishes, whether it succeeded or
      // not. Only SO_ERROR tells which, so S_OK from Wait is not yet a connection.
      hr = Wait(fd, POLLOUT, deadline, cancel);
      int error = 0;
      socklen_t size = sizeof error;
      if (SUCCEEDED(hr) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error) {
        hr = SocketErrorHresult(error);
      }
    }
  }
  if (FAILED(hr)) {
    close(fd);
    return hr;
  }
  DisableDelay(fd);
  *connected = fd;
  return S_OK;
}

}  // namespace

// Resolves the name, then runs ConnectOne on each address in the resolver's order. All attempts
// share the one deadline; it is not renewed per address.
HRESULT TcpConnection::Connect(std::string_view host, std::uint16_t port, Deadline deadline,
                               const Cancellation* cancel,
                               std::unique_ptr<TcpConnection>* connection) {
  // Cleared first, so that `*connection` is null on every failing return.
  connection->reset();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // No AI_ADDRCONFIG: on a machine with only loopback addresses it would hide "localhost".
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  // A string_view need not end in a null character, which getaddrinfo requires, hence the copy.
  const std::string name(host);
  const std::string service = std::to_string(port);
  const int resolved = getaddrinfo(name.c_str(), service.c_str(), &hints, &addresses);
  if (resolved == EAI_MEMORY) return E_OUTOFMEMORY;
  if (resolved != 0) return WS_E_ENDPOINT_NOT_FOUND;
  // Frees the resolver's list on each way out of the loop below.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(addresses, &freeaddrinfo);

  // Stands only if the list is empty; otherwise the caller gets the failure of the last address
  // tried, not the first.
  HRESULT hr = WS_E_ENDPOINT_NOT_FOUND;
  for (const addrinfo* address = addresses; address; address = address->ai_next) {
    int fd = -1;
    hr = ConnectOne(*address, deadline, cancel, &fd);
    if (SUCCEEDED(hr)) {
      *connection = std::make_unique<TcpConnection>(fd, cancel);
      return S_OK;
    }
    // Once the shared deadline has passed or the cancellation has been signalled, a further
    // address would end the same way, so the loop stops and keeps this result.
    if (hr == WS_E_OPERATION_TIMED_OUT || hr == WS_E_OPERATION_ABORTED) break;
  }
  return hr;
}

TcpConnection::TcpConnection(int fd, const Cancellation* cancel) : fd_(fd), cancel_(cancel) {}

TcpConnection::~TcpConnection() {
  // Reset leaves -1 here. Closing the old number again could close an unrelated descriptor that
  // has since been given the same number.
  if (fd_ >= 0) close(fd_);
}

std::string TcpConnection::PeerAddress() const {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  // getpeername also fails once the socket is no longer connected, and the answer is then empty,
  // as after Reset.
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
  char host[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  // Any family but AF_INET is read as IPv6. The brackets keep the colons of the address apart from
  // the one before the port.
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
  inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6.sin6_port));
}

// Sends everything or fails. After a failure some of the bytes may already have gone out, and the
// caller is not told how many. The socket is tried before any wait, so the deadline is looked at
// only when the socket's buffer is full.
HRESULT TcpConnection::Write(std::span<const std::uint8_t> bytes, Deadline deadline) {
  if (fd_ < 0) return WS_E_INVALID_OPERATION;
  while (!bytes.empty()) {
    const ssize_t sent =
        Checked([&] { return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    if (sent >= 0) {
      // A send may take only part: of 10 bytes with 4 accepted, the next round offers the last 6.
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return SocketErrorHresult(errno);
    HRESULT hr = Wait(fd_, POLLOUT, deadline, cancel_);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Returns as soon as some bytes are there, so `*received` may be less than the buffer holds. S_OK
// with 0 bytes for a non-empty buffer means that the peer has ended the stream.
HRESULT TcpConnection::Read(std::span<std::uint8_t> buffer, Deadline deadline,
                            std::size_t* received) {
  *received = 0;
  if (fd_ < 0) return WS_E_INVALID_OPERATION;
  // A receive into no space could also answer 0, so the socket is not asked.
  if (buffer.empty()) return S_OK;
  for (;;) {
    const ssize_t got = Checked([&] { return recv(fd_, buffer.data(), buffer.size(), 0); });
    if (got >= 0) {
      *received = static_cast<std::size_t>(got);
      return S_OK;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return SocketErrorHresult(errno);
    // Reached only after a receive found nothing: data already waiting is returned even when the
    // deadline has passed.
    HRESULT hr = Wait(fd_, POLLIN, deadline, cancel_);
    if (FAILED(hr)) return hr;
  }
}

HRESULT TcpConnection::ReadAvailable(std::span<std::uint8_t> buffer, std::size_t* received,
                                     bool* ended) {
  *received = 0;
  *ended = false;
  if (fd_ < 0) return WS_E_INVALID_OPERATION;
  for (;;) {
    const ssize_t got = Checked([&] { return recv(fd_, buffer.data(), buffer.size(), 0); });
    if (got > 0) {
      *received = static_cast<std::size_t>(got);
      return S_OK;
    }
    // With an empty buffer a 0 says nothing about the peer, so only a non-empty one sets `*ended`.
    if (got == 0) {
      *ended = !buffer.empty();
      return S_OK;
    }
    if (errno == EINTR) continue;
    // Nothing has arrived: S_OK with 0 bytes and `*ended` false, which tells this case from an
    // orderly end.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return S_OK;
    return SocketErrorHresult(errno);
  }
}

// `*sent` is kept up to date as the loop goes, so it is right even when a later send fails or the
// socket fills up. The caller offers the rest again, from `bytes[*sent]` on, once fd() is
// writable.
HRESULT TcpConnection::WriteAvailable(std::span<const std::uint8_t> bytes, std::size_t* sent) {
  *sent = 0;
  if (fd_ < 0) return WS_E_INVALID_OPERATION;
  while (*sent < bytes.size()) {
    const ssize_t wrote = Checked(
        [&] { return send(fd_, bytes.data() + *sent, bytes.size() - *sent, MSG_NOSIGNAL); });
    if (wrote >= 0) {
      *sent += static_cast<std::size_t>(wrote);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return S_OK;
    return SocketErrorHresult(errno);
  }
  return S_OK;
}

// Ends only the sending half; this side can go on reading what the peer still sends.
void TcpConnection::ShutdownWrite() {
  if (fd_ >= 0) shutdown(fd_, SHUT_WR);
}

void TcpConnection::Reset() {
  // A zero linger time makes close() send a reset and drop unsent bytes.
  const linger abort{1, 0};
  // Must come before close(), which is where the linger setting takes effect.
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(fd_);
  // Marks the connection as closed for the `fd_ < 0` checks in the other methods and for the
  // destructor.
  fd_ = -1;
}

HRESULT TcpListener::Listen(std::string_view address, std::uint16_t port,
                            std::unique_ptr<TcpListener>* listener) {
  listener->reset();
  sockaddr_storage storage{};
  socklen_t size = 0;
  const std::string text(address);
  // Both pointers view the same storage; only the one whose parse succeeded below is meaningful.
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    size = sizeof *v4;
  } else if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    size = sizeof *v6;
  } else {
    return E_INVALIDARG;
  }
  const int fd = NewSocket(storage.ss_family);
  if (fd < 0) return SocketErrorHresult(errno);
  const int on = 1;
  // On Linux this lets a listener bind while old connections on the port are still in TIME_WAIT. A
  // port with a live listener is refused all the same.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The chain stops at the first failure, so errno belongs to that call. getsockname then
  // overwrites `storage` with the bound address, which is how a requested port 0 becomes the real
  // one.
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) {
    // Read before close(), which may change errno.
    const HRESULT hr = SocketErrorHresult(errno);
    close(fd);
    return hr;
  }
  const std::uint16_t bound = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  // The constructor is private, so std::make_unique could not reach it.
  listener->reset(new TcpListener(fd, bound));
  return S_OK;
}

TcpListener::~TcpListener() {
  close(fd_);
}

// Takes a queued connection first and waits only if there is none. It loops because a connection
// seen by poll() may be gone by the time it is accepted.
HRESULT TcpListener::Accept(Deadline deadline, const Cancellation* cancel,
                            std::unique_ptr<TcpConnection>* connection) {
  for (;;) {
    HRESULT hr = AcceptAvailable(cancel, connection);
    if (FAILED(hr) || *connection) return hr;
    hr = Wait(fd_, POLLIN, deadline, cancel);
    if (FAILED(hr)) return hr;
  }
}

// `cancel` is not consulted here, only handed to the new connection. On Linux an accepted socket
// does not inherit the listener's non-blocking mode, so accept4 must ask for it.
HRESULT TcpListener::AcceptAvailable(const Cancellation* cancel,
                                     std::unique_ptr<TcpConnection>* connection) {
  connection->reset();
  for (;;) {
    const int fd =
        Checked([&] { return accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); });
    if (fd >= 0) {
      DisableDelay(fd);
      *connection = std::make_unique<TcpConnection>(fd, cancel);
      return S_OK;
    }
    // A connection that was reset while queued is the client's loss, not the listener's.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return S_OK;
    return SocketErrorHresult(errno);
  }
}

}  // namespace soap
