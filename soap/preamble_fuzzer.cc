// Any bytes as the framing one side of a session sends, over a loopback connection: to the
// client's channel as the service's answer to its preamble and request (the first input byte
// even), or to the listener as a client's preamble and requests (odd). Each side must end the
// session with one of its documented failures or carry it through, and never crash or hang.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "soap/channel.h"
#include "soap/listener.h"
#include "soap/tcp.h"

namespace {

using std::chrono::seconds;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Writes `bytes`, ends its side, and reads until the other side ends too.
void Script(soap::TcpConnection& connection, std::span<const std::uint8_t> bytes) {
  const soap::Deadline deadline = soap::DeadlineAfter(seconds(10));
  if (SUCCEEDED(connection.Write(bytes, deadline))) connection.ShutdownWrite();
  std::uint8_t buffer[4096];
  std::size_t received = 1;
  while (received != 0 && SUCCEEDED(connection.Read(buffer, deadline, &received))) {
  }
}

// The service's side is the input: the channel opens, sends a request and reads its reply.
void AsClient(std::span<const std::uint8_t> server_bytes) {
  static std::unique_ptr<soap::TcpListener> listener = [] {
    std::unique_ptr<soap::TcpListener> made;
    Check(SUCCEEDED(soap::TcpListener::Listen("127.0.0.1", 0, &made)));
    return made;
  }();
  std::thread server([&] {
    std::unique_ptr<soap::TcpConnection> connection;
    if (SUCCEEDED(listener->Accept(soap::DeadlineAfter(seconds(10)), nullptr, &connection))) {
      Script(*connection, server_bytes);
    }
  });
  soap::ChannelSettings settings;
  settings.security = soap::SecurityMode::kNone;
  settings.max_message_size = 1 << 16;
  soap::ClientChannel channel(settings);
  const soap::Deadline deadline = soap::DeadlineAfter(seconds(10));
  const std::string url = "net.tcp://127.0.0.1:" + std::to_string(listener->port()) + "/fuzz";
  HRESULT hr = channel.Open(url, deadline);
  const std::uint8_t request[] = {0x56, 0x02, 0x01};
  if (SUCCEEDED(hr)) hr = channel.Send(request, deadline);
  std::vector<std::uint8_t> reply;
  if (SUCCEEDED(hr)) hr = channel.Receive(&reply, deadline);
  Check(hr != WS_E_OPERATION_TIMED_OUT);
  channel.Close(deadline);
  Check(channel.state() == soap::ChannelState::kClosed);
  server.join();
}

// A client's side is the input: the listener answers each envelope with itself.
void AsServer(std::span<const std::uint8_t> client_bytes) {
  static std::unique_ptr<soap::Listener> listener = [] {
    soap::ListenerSettings settings;
    settings.security = soap::SecurityMode::kNone;
    settings.path = "/fuzz";
    settings.max_message_size = 1 << 16;
    std::unique_ptr<soap::Listener> made;
    Check(SUCCEEDED(soap::Listener::Start(
        settings,
        [] {
          return [](std::span<const std::uint8_t> request, std::vector<std::uint8_t>* reply) {
            reply->assign(request.begin(), request.end());
            return S_OK;
          };
        },
        &made)));
    return made;
  }();
  std::unique_ptr<soap::TcpConnection> connection;
  Check(SUCCEEDED(soap::TcpConnection::Connect(
      "127.0.0.1", listener->port(), soap::DeadlineAfter(seconds(10)), nullptr, &connection)));
  Script(*connection, client_bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  if (data[0] & 1) {
    AsServer(bytes);
  } else {
    AsClient(bytes);
  }
  return 0;
}
