// TCP connections and listening sockets over the POSIX socket API. Every wait keeps a deadline
// and ends early when its Cancellation is cancelled; failures follow one taxonomy:
//
//   nothing listens at the address, or the host name is unknown   WS_E_ENDPOINT_NOT_FOUND
//   no route to the host or its network                           WS_E_ENDPOINT_UNREACHABLE
//   the connection is reset, or ends before a read is satisfied   WS_E_ENDPOINT_DISCONNECTED
//   the deadline passes                                           WS_E_OPERATION_TIMED_OUT
//   the wait is cancelled                                         WS_E_OPERATION_ABORTED
//   the local address is taken / not this machine's               WS_E_ADDRESS_IN_USE /
//                                                                 WS_E_ADDRESS_NOT_AVAILABLE
//   no memory or descriptors                                      E_OUTOFMEMORY
//   any other socket error                                        WS_E_ENDPOINT_FAILURE
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "soap/cancellation.h"
#include "soap/stream.h"

namespace soap {

class TcpConnection final : public Stream {
 public:
  // Connects to `host` (a name or a literal IPv4 or IPv6 address) on `port`, trying each address
  // the name resolves to until one answers. `cancel` may be null; if not, it must outlive the
  // connection.
  static HRESULT Connect(std::string_view host, std::uint16_t port, Deadline deadline,
                         const Cancellation* cancel, std::unique_ptr<TcpConnection>* connection);

  // Takes ownership of a connected socket.
  TcpConnection(int fd, const Cancellation* cancel);
  ~TcpConnection() override;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  HRESULT Write(std::span<const std::uint8_t> bytes, Deadline deadline) override;
  HRESULT Read(std::span<std::uint8_t> buffer, Deadline deadline, std::size_t* received) override;

  void ShutdownWrite() override;

  // The other end's address and port ("127.0.0.1:40312", "[::1]:40312"); empty when unknown.
  std::string PeerAddress() const;

  // Drops the connection at once: the peer sees a reset, not an orderly end. Reads and writes
  // then fail with WS_E_INVALID_OPERATION.
  void Reset();

  // For an event loop that waits on fd() itself, the same without waiting: ReadAvailable reads
  // what has arrived, setting *received (0 when nothing has) and *ended once the peer has ended
  // the stream in order; WriteAvailable sends what the socket takes now and sets *sent.
  HRESULT ReadAvailable(std::span<std::uint8_t> buffer, std::size_t* received, bool* ended);
  HRESULT WriteAvailable(std::span<const std::uint8_t> bytes, std::size_t* sent);
  int fd() const { return fd_; }

 private:
  int fd_;
  const Cancellation* cancel_;
};

class TcpListener {
 public:
  // Listens on the literal address `address` and `port` (0 picks a free port; see port()).
  static HRESULT Listen(std::string_view address, std::uint16_t port,
                        std::unique_ptr<TcpListener>* listener);

  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  std::uint16_t port() const { return port_; }

  // Waits for the next connection. The connection keeps `cancel` (may be null) for its own waits.
  HRESULT Accept(Deadline deadline, const Cancellation* cancel,
                 std::unique_ptr<TcpConnection>* connection);
  // Takes a connection already queued without waiting; leaves *connection empty when none is.
  HRESULT AcceptAvailable(const Cancellation* cancel, std::unique_ptr<TcpConnection>* connection);
  int fd() const { return fd_; }

 private:
  TcpListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}

  int fd_;
  std::uint16_t port_;
};

}  // namespace soap
