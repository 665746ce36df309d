// A loopback relay for tests: forwards one connection to a target port and keeps a copy of the
// bytes each way, so a test can see exactly what crossed the wire.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "soap/tcp.h"

namespace soap::testing {

class RecordingRelay {
 public:
  explicit RecordingRelay(std::uint16_t target) : target_(target) {
    TcpListener::Listen("127.0.0.1", 0, &socket_);
    thread_ = std::thread([this] { Run(); });
  }
  ~RecordingRelay() {
    cancel_.Cancel();
    thread_.join();
  }

  std::uint16_t port() const { return socket_->port(); }

  // The bytes the client sent and the bytes the server sent, so far.
  std::vector<std::uint8_t> upstream() {
    std::lock_guard lock(mutex_);
    return upstream_;
  }
  std::vector<std::uint8_t> downstream() {
    std::lock_guard lock(mutex_);
    return downstream_;
  }

 private:
  void Run() {
    std::unique_ptr<TcpConnection> client, server;
    if (FAILED(socket_->Accept(kNoDeadline, &cancel_, &client))) return;
    if (FAILED(TcpConnection::Connect("127.0.0.1", target_, kNoDeadline, &cancel_, &server))) {
      return;
    }
    std::thread down([&] { Pump(*server, *client, &downstream_); });
    Pump(*client, *server, &upstream_);
    down.join();
  }

  void Pump(TcpConnection& from, TcpConnection& to, std::vector<std::uint8_t>* record) {
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
      std::size_t received = 0;
      if (FAILED(from.Read(buffer, kNoDeadline, &received)) || received == 0) break;
      {
        std::lock_guard lock(mutex_);
        record->insert(record->end(), buffer.begin(), buffer.begin() + received);
      }
      if (FAILED(to.Write(std::span(buffer).first(received), kNoDeadline))) break;
    }
    to.ShutdownWrite();
  }

  const std::uint16_t target_;
  Cancellation cancel_;
  std::unique_ptr<TcpListener> socket_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::uint8_t> upstream_, downstream_;
};

}  // namespace soap::testing
