// The cost of one request on a fresh connection, as every service call pays it, beside the
// floor that any such exchange pays on loopback:
//
//   BM_TcpFloor            connect, send the bytes a plain session sends, receive the bytes
//                          its server answers, close
//   BM_PlainSession        the same exchange through the channel and the listener
//   BM_NegotiateHandshake  a bare GSSAPI handshake (SPNEGO over NTLM), in memory
//   BM_NegotiateSession    a secured session through the channel and the listener
//
// Goals: a plain session within 3x the floor; a secured one within 1.5x floor + handshake.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "soap/channel.h"
#include "soap/framing_encoder.h"
#include "soap/listener.h"
#include "soap/negotiate_context.h"
#include "soap/tcp.h"

namespace soap {
namespace {

// About the size of a Ping request and its reply in the compact binary form.
constexpr std::size_t kRequestSize = 133;
constexpr std::size_t kReplySize = 120;
constexpr char kPath[] = "/Tarn/Bench";

// A user file for NTLM, named by NTLM_USER_FILE, for the life of the process.
void UseBenchUser() {
  static const std::string path = [] {
    char pattern[] = "/tmp/tarn-bench-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    const std::string file = directory + "/users";
    std::ofstream(file) << "BENCH:bench:bench-password\n";
    setenv("NTLM_USER_FILE", file.c_str(), 1);
    return file;
  }();
}

std::string Url(std::uint16_t port) {
  return "net.tcp://127.0.0.1:" + std::to_string(port) + kPath;
}

std::unique_ptr<Listener> StartListener(SecurityMode security) {
  ListenerSettings settings;
  settings.path = kPath;
  settings.security = security;
  settings.negotiate.mechanisms = NegotiateMechanisms::kNtlmOnly;
  std::unique_ptr<Listener> listener;
  Listener::Start(
      settings,
      [] {
        return [](std::span<const std::uint8_t>, std::vector<std::uint8_t>* reply) {
          reply->assign(kReplySize, 0x42);
          return S_OK;
        };
      },
      &listener);
  return listener;
}

void RunSession(benchmark::State& state, SecurityMode security) {
  UseBenchUser();
  const std::unique_ptr<Listener> listener = StartListener(security);
  const std::string url = Url(listener->port());
  ChannelSettings settings;
  settings.security = security;
  settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
  const std::vector<std::uint8_t> request(kRequestSize, 0x41);
  std::vector<std::uint8_t> reply;
  for (auto _ : state) {
    ClientChannel channel(settings);
    const Deadline deadline = DeadlineAfter(std::chrono::seconds(10));
    HRESULT hr = channel.Open(url, deadline);
    if (SUCCEEDED(hr)) hr = channel.Send(request, deadline);
    if (SUCCEEDED(hr)) hr = channel.Receive(&reply, deadline);
    if (SUCCEEDED(hr)) hr = channel.Close(deadline);
    if (FAILED(hr) || reply.size() != kReplySize) {
      state.SkipWithError("the session failed");
      break;
    }
  }
}

void BM_PlainSession(benchmark::State& state) {
  RunSession(state, SecurityMode::kNone);
}
BENCHMARK(BM_PlainSession)->UseRealTime();

void BM_NegotiateSession(benchmark::State& state) {
  RunSession(state, SecurityMode::kNegotiate);
}
BENCHMARK(BM_NegotiateSession)->UseRealTime();

// What a plain session puts on the wire each way.
void SessionSizes(const std::string& url, std::size_t* sent, std::size_t* answered) {
  std::vector<std::uint8_t> client;
  framing::AppendPreamble(url, &client);
  framing::AppendPreambleEnd(&client);
  framing::AppendSizedEnvelope(std::vector<std::uint8_t>(kRequestSize), &client);
  framing::AppendEnd(&client);
  std::vector<std::uint8_t> server;
  framing::AppendPreambleAck(&server);
  framing::AppendSizedEnvelope(std::vector<std::uint8_t>(kReplySize), &server);
  framing::AppendEnd(&server);
  *sent = client.size();
  *answered = server.size();
}

void BM_TcpFloor(benchmark::State& state) {
  std::unique_ptr<TcpListener> socket;
  TcpListener::Listen("127.0.0.1", 0, &socket);
  std::size_t sent = 0, answered = 0;
  SessionSizes(Url(socket->port()), &sent, &answered);
  Cancellation stop;
  std::thread server([&] {
    std::vector<std::uint8_t> in(sent), out(answered, 0x42);
    for (;;) {
      std::unique_ptr<TcpConnection> connection;
      if (FAILED(socket->Accept(kNoDeadline, &stop, &connection))) return;
      if (FAILED(ReadExactly(*connection, in, kNoDeadline))) continue;
      connection->Write(out, kNoDeadline);
      std::size_t received = 0;
      connection->Read(in, kNoDeadline, &received);  // the client's close
    }
  });
  const std::vector<std::uint8_t> request(sent, 0x41);
  std::vector<std::uint8_t> reply(answered);
  for (auto _ : state) {
    std::unique_ptr<TcpConnection> connection;
    const Deadline deadline = DeadlineAfter(std::chrono::seconds(10));
    HRESULT hr =
        TcpConnection::Connect("127.0.0.1", socket->port(), deadline, nullptr, &connection);
    if (SUCCEEDED(hr)) hr = connection->Write(request, deadline);
    if (SUCCEEDED(hr)) hr = ReadExactly(*connection, reply, deadline);
    if (FAILED(hr)) {
      state.SkipWithError("the exchange failed");
      break;
    }
  }
  stop.Cancel();
  server.join();
}
BENCHMARK(BM_TcpFloor)->UseRealTime();

void BM_NegotiateHandshake(benchmark::State& state) {
  UseBenchUser();
  NegotiateClientSettings client_settings;
  client_settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
  NegotiateServerSettings server_settings;
  server_settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
  for (auto _ : state) {
    std::unique_ptr<NegotiateContext> client, server;
    std::string text;
    NegotiateContext::CreateClient(client_settings, &client, &text);
    NegotiateContext::CreateServer(server_settings, &server, &text);
    std::vector<std::uint8_t> to_server, to_client;
    HRESULT hr = client->Step({}, &to_server);
    while (SUCCEEDED(hr) && !server->complete()) {
      hr = server->Step(to_server, &to_client);
      if (SUCCEEDED(hr) && !client->complete()) hr = client->Step(to_client, &to_server);
    }
    if (FAILED(hr) || !client->complete()) {
      state.SkipWithError("the handshake failed");
      break;
    }
  }
}
BENCHMARK(BM_NegotiateHandshake)->UseRealTime();

}  // namespace
}  // namespace soap

BENCHMARK_MAIN();
