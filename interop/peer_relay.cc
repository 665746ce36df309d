#include "interop/peer_relay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace interop {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Reads what one read gives into `buffer`: its size, 0 at the end, -1 on an error.
ssize_t Receive(int fd, char (&buffer)[65536]) {
  ssize_t count;
  do {
    count = recv(fd, buffer, sizeof buffer, 0);
  } while (count < 0 && errno == EINTR);
  return count;
}

bool SendAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t count = send(fd, bytes, size, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<size_t>(count);
  }
  return true;
}

// Forwards until `from` ends, then ends the writing side of `to`.
void Pump(int from, int to) {
  char buffer[65536];
  ssize_t count;
  while ((count = Receive(from, buffer)) > 0 && SendAll(to, buffer, static_cast<size_t>(count))) {
  }
  shutdown(to, SHUT_WR);
}

}  // namespace

PeerRelay::~PeerRelay() {
  Stop();
}

bool PeerRelay::Start(uint16_t target_port, std::string* failure) {
  target_port_ = target_port;
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, SOMAXCONN) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    *failure = std::string("the relay to the peer service cannot listen: ") + strerror(errno);
    return false;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread(&PeerRelay::AcceptConnections, this);
  return true;
}

void PeerRelay::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);  // wakes the accept
    for (int fd : open_) shutdown(fd, SHUT_RDWR);
  }
  if (acceptor_.joinable()) acceptor_.join();
  std::unique_lock<std::mutex> lock(mutex_);
  relays_ended_.wait(lock, [this] { return relays_ == 0; });
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

void PeerRelay::AcceptConnections() {
  for (;;) {
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if (client < 0 || stopping_) {
      if (client >= 0) close(client);
      return;
    }
    open_.insert(client);
    ++relays_;
    std::thread(&PeerRelay::Relay, this, client).detach();
  }
}

void PeerRelay::Relay(int client) {
  std::string sent;  // what the client sent before the service answered
  int service = -1;
  Wait wait = Wait::kSilent;
  for (int attempt = 0; attempt < kAttempts && wait == Wait::kSilent; ++attempt) {
    Close(service);
    service = ConnectToTarget();
    if (service < 0 || !SendAll(service, sent.data(), sent.size())) break;
    wait = AwaitAnswer(client, service, &sent);
  }
  if (wait == Wait::kAnswered) {
    std::thread down(Pump, service, client);
    Pump(client, service);
    down.join();
  }
  Close(service);
  Close(client);
  std::lock_guard<std::mutex> lock(mutex_);
  --relays_;
  relays_ended_.notify_all();
}

// Forwards the client's bytes to the service, keeping a copy, until the service's first bytes,
// which it forwards to the client; kSilent when they do not come within the patience, kEnded
// when either side ends first.
PeerRelay::Wait PeerRelay::AwaitAnswer(int client, int service, std::string* sent) {
  const Clock::time_point deadline = Clock::now() + patience_;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Wait::kSilent;
    pollfd fds[2] = {{client, POLLIN, 0}, {service, POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return Wait::kEnded;
    if (ready <= 0) continue;
    if (fds[0].revents != 0) {
      ssize_t count = Receive(client, buffer);
      if (count <= 0 || !SendAll(service, buffer, static_cast<size_t>(count))) return Wait::kEnded;
      sent->append(buffer, static_cast<size_t>(count));
    }
    if (fds[1].revents != 0) {
      ssize_t count = Receive(service, buffer);
      if (count <= 0 || !SendAll(client, buffer, static_cast<size_t>(count))) return Wait::kEnded;
      return Wait::kAnswered;
    }
  }
}

int PeerRelay::ConnectToTarget() {
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return -1;
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    open_.insert(fd);
  }
  sockaddr_in address = Loopback(target_port_);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Close(fd);
    return -1;
  }
  return fd;
}

// Under the lock, so that Stop never shuts down a number already reused.
void PeerRelay::Close(int fd) {
  if (fd < 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  open_.erase(fd);
  close(fd);
}

}  // namespace interop
