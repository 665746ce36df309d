// The cost of one Ping on a fresh connection, as every service call pays it (error object, heap,
// proxy, open, call with the ProcId header, close), beside the floor that any such exchange pays
// on loopback:
//
//   BM_TcpFloor            connect, send the bytes a plain Ping session sends, receive the bytes
//                          its service answers, close
//   BM_PlainSession        the Ping through the proxy to a listener in another process
//   BM_NegotiateHandshake  a bare GSSAPI handshake (SPNEGO over NTLM), in memory
//   BM_NegotiateHandshakeAndSealing
//                          the same, then the messages of a session sealed and unsealed
//   BM_NegotiateSession    the Ping over Negotiate
//   BM_NegotiateHandshakesInParallel
//                          bare handshakes per second from one thread, then from 16 at once
//   BM_WcfServerPlainPing, BM_WcfServerNegotiatePing
//                          the Ping as the system makes it, WcfServer::Ping(): endpoint and
//                          security read from the registry, then the call's steps
//
// Goals: a plain session within 3x the floor; a secured one within 1.5x floor + handshake;
// 16 threads at least 8x the handshakes of one (nproc/2 x on a machine of fewer than 15 cores).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/module.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "server/contract/messages.h"
#include "server/contract/operations.h"
#include "server/contract/service_namespace.h"
#include "server/service_endpoint.h"
#include "server/wcf_server.h"
#include "soap/framing_encoder.h"
#include "soap/listener.h"
#include "soap/message_session.h"
#include "soap/negotiate_context.h"
#include "soap/ntlm_key_file.h"
#include "soap/service_proxy.h"
#include "soap/tcp.h"

namespace soap {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

constexpr char kPath[] = "/Tarn/Bench";
constexpr HeaderDescription kProcIdHeader =
    HeaderDescription::Of<std::uint32_t>("ProcId", contract::kServiceNamespace);

// The service's side of a session: answers every Ping.
MessageHandler PingService() {
  auto session = std::make_shared<MessageSession>();
  return [session](std::span<const std::uint8_t> payload, std::vector<std::uint8_t>* reply) {
    BinaryXmlReader reader(&session->reader_session);
    MessageHeaders headers;
    std::optional<DWORD> process_id;
    contract::EmptyRequest request;
    HRESULT hr = reader.SetInput(payload);
    if (SUCCEEDED(hr)) hr = contract::ReadRequestHead(reader, &headers, &process_id);
    if (SUCCEEDED(hr)) hr = contract::ReadRequestBody(reader, contract::kPing, &request);
    if (SUCCEEDED(hr)) hr = ReadEnvelopeTail(reader);
    if (SUCCEEDED(hr)) {
      hr = contract::WriteReplyMessage(session->writer, contract::kPing, headers,
                                       contract::NoResult{});
    }
    if (SUCCEEDED(hr)) hr = session->writer.EndMessage(reply);
    return hr;
  };
}

// A user file for NTLM, its keys named by NTLM_USER_FILE as the service names its own, for the
// life of the process.
void UseBenchUser() {
  static const std::unique_ptr<NtlmKeyFile> keys = [] {
    char pattern[] = "/tmp/tarn-bench-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    const std::string file = directory + "/users";
    std::ofstream(file) << "BENCH:bench:bench-password\n";
    std::unique_ptr<NtlmKeyFile> derived;
    std::string error;
    NtlmKeyFile::DeriveAsDefault(file, &derived, &error);
    return derived;
  }();
}

std::string Url(std::uint16_t port) {
  return "net.tcp://127.0.0.1:" + std::to_string(port) + kPath;
}

// The listener runs in a child process, as the service does: the security libraries then pay
// nothing for being used by two threads of one process in turn. The child reports its port
// through a pipe and stops when the pipe closes.
class ChildListener {
 public:
  explicit ChildListener(SecurityMode security) {
    int to_parent[2], to_child[2];
    if (pipe(to_parent) != 0 || pipe(to_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_parent[0]);
      close(to_child[1]);
      Serve(security, to_parent[1], to_child[0]);
      _exit(0);
    }
    close(to_parent[1]);
    close(to_child[0]);
    stop_ = to_child[1];
    if (read(to_parent[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(to_parent[0]);
  }
  ~ChildListener() {
    if (pid_ <= 0) return;
    close(stop_);
    waitpid(pid_, nullptr, 0);
  }

  std::uint16_t port() const { return port_; }

 private:
  static void Serve(SecurityMode security, int report, int stop) {
    ListenerSettings settings;
    settings.path = kPath;
    settings.security = security;
    settings.negotiate.mechanisms = NegotiateMechanisms::kNtlmOnly;
    std::unique_ptr<Listener> listener;
    Listener::Start(settings, &PingService, &listener);
    const std::uint16_t port = listener ? listener->port() : 0;
    if (write(report, &port, sizeof port) != sizeof port) return;
    char byte;
    while (read(stop, &byte, 1) > 0) {
    }
  }

  pid_t pid_ = -1;
  int stop_ = -1;
  std::uint16_t port_ = 0;
};

// One Ping in the steps every service call takes.
HRESULT Ping(const ServiceProxySettings& settings, const std::string& url) {
  std::unique_ptr<Error> error;
  std::shared_ptr<Heap> heap;
  std::unique_ptr<ServiceProxy> proxy;
  HRESULT hr = Error::Create(&error);
  if (SUCCEEDED(hr)) hr = Heap::Create(0xFFFFFFFF, 0, error.get(), &heap);
  if (SUCCEEDED(hr)) hr = ServiceProxy::Create(settings, nullptr, &proxy);
  if (SUCCEEDED(hr)) hr = proxy->Open(url, nullptr);
  if (FAILED(hr)) return hr;
  const DWORD process_id = GetCurrentProcessId();
  const contract::EmptyRequest request;
  contract::NoResult result;
  hr = proxy->Call(
      contract::Describe(contract::OperationId::Ping), &request, &result, *heap,
      [&](RequestMessage& message, Error* call_error) {
        return message.AddCustomHeader(kProcIdHeader, &process_id, sizeof process_id, call_error);
      },
      error.get());
  const HRESULT closed = proxy->Close(nullptr);
  return FAILED(hr) ? hr : closed;
}

void RunSession(benchmark::State& state, SecurityMode security) {
  UseBenchUser();
  const ChildListener listener(security);
  if (listener.port() == 0) {
    state.SkipWithError("the listener did not start");
    return;
  }
  const std::string url = Url(listener.port());
  ServiceProxySettings settings;
  settings.security = security;
  settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
  for (auto _ : state) {
    if (FAILED(Ping(settings, url))) {
      state.SkipWithError("the Ping failed");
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

// A per-user registry of the process's own that sends the system's calls to `url`.
void UseBenchRegistry(const std::string& url, SecurityMode security) {
  static const std::string path = [] {
    char pattern[] = "/tmp/tarn-bench-registry-XXXXXX";
    const std::string file = std::string(mkdtemp(pattern)) + "/user.reg";
    setenv("TARN_REGISTRY_USER", file.c_str(), 1);
    return file;
  }();
  const auto set = [](const char16_t* name, const std::u16string& value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, u"Software\\Venmark\\Tarn", name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  };
  set(u"ShellServiceEndpoint", platform::Utf8ToUtf16(url));
  set(u"ShellServiceSecurity", security == SecurityMode::kNone ? u"None" : u"Negotiate");
  RuvuvOdorazazavOD::testing::ResetServiceEndpointCache();
}

void RunWcfServerPing(benchmark::State& state, SecurityMode security) {
  UseBenchUser();
  const ChildListener listener(security);
  if (listener.port() == 0) {
    state.SkipWithError("the listener did not start");
    return;
  }
  UseBenchRegistry(Url(listener.port()), security);
  const RuvuvOdorazazavOD::WcfServer server;
  for (auto _ : state) {
    if (server.Ping().Failed()) {
      state.SkipWithError("the Ping failed");
      break;
    }
  }
}

void BM_WcfServerPlainPing(benchmark::State& state) {
  RunWcfServerPing(state, SecurityMode::kNone);
}
BENCHMARK(BM_WcfServerPlainPing)->UseRealTime();

void BM_WcfServerNegotiatePing(benchmark::State& state) {
  RunWcfServerPing(state, SecurityMode::kNegotiate);
}
BENCHMARK(BM_WcfServerNegotiatePing)->UseRealTime();

// This process's resident memory now, in MiB.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

// Runs `each` Pings of `server` on each of `threads` new threads at once, as a host's callers
// come and go; false when one fails.
bool PingFromThreads(const RuvuvOdorazazavOD::WcfServer& server, int threads, int each) {
  std::atomic<bool> failed = false;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < each; ++i) {
        if (server.Ping().Failed()) failed = true;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return !failed;
}

// The host's memory as the system signs in over and over: this process's resident memory after
// 1,000 Negotiate Pings and after 100,000 (goal: within 10 MiB), each 1,000 from 10 new threads.
void BM_HostMemoryOver100000NegotiatePings(benchmark::State& state) {
  UseBenchUser();
  const ChildListener listener(SecurityMode::kNegotiate);
  if (listener.port() == 0) {
    state.SkipWithError("the listener did not start");
    return;
  }
  UseBenchRegistry(Url(listener.port()), SecurityMode::kNegotiate);
  const RuvuvOdorazazavOD::WcfServer server;
  for (auto _ : state) {
    bool ok = PingFromThreads(server, 10, 100);
    const double after_1000 = ResidentMiB();
    for (int batch = 1; ok && batch < 100; ++batch) ok = PingFromThreads(server, 10, 100);
    if (!ok) {
      state.SkipWithError("a Ping failed");
      break;
    }
    state.counters["rss_after_1000_MiB"] = after_1000;
    state.counters["rss_after_100000_MiB"] = ResidentMiB();
    state.counters["growth_MiB"] = ResidentMiB() - after_1000;
  }
}
BENCHMARK(BM_HostMemoryOver100000NegotiatePings)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// What a plain Ping session puts on the wire: each way in all, and the envelope records alone.
struct PingSizes {
  std::size_t sent = 0, answered = 0;
  std::size_t request_record = 0, reply_record = 0;
};

PingSizes MeasurePing(const std::string& url) {
  const MessageHeaders headers =
      RequestHeaders(contract::Describe(contract::OperationId::Ping).action(), url, GUID{});
  WriterSession client_session, server_session;
  BinaryXmlWriter client_writer(&client_session), server_writer(&server_session);
  std::vector<std::uint8_t> request, reply;
  contract::WriteRequestMessage(client_writer, contract::kPing, headers, 4242,
                                contract::EmptyRequest{});
  client_writer.EndMessage(&request);
  contract::WriteReplyMessage(server_writer, contract::kPing, headers, contract::NoResult{});
  server_writer.EndMessage(&reply);
  std::vector<std::uint8_t> request_record, reply_record;
  framing::AppendSizedEnvelope(request, &request_record);
  framing::AppendSizedEnvelope(reply, &reply_record);
  std::vector<std::uint8_t> preamble;
  framing::AppendPreamble(url, &preamble);
  PingSizes sizes;
  sizes.request_record = request_record.size();
  sizes.reply_record = reply_record.size();
  sizes.sent = preamble.size() + 1 + request_record.size() + 1;  // preamble end, end
  sizes.answered = 1 + reply_record.size() + 1;                  // ack, end
  return sizes;
}

void BM_TcpFloor(benchmark::State& state) {
  std::unique_ptr<TcpListener> socket;
  TcpListener::Listen("127.0.0.1", 0, &socket);
  const PingSizes sizes = MeasurePing(Url(socket->port()));
  const std::size_t sent = sizes.sent, answered = sizes.answered;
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

NegotiateClientSettings NtlmClient() {
  NegotiateClientSettings settings;
  settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
  return settings;
}

NegotiateServerSettings NtlmServer() {
  NegotiateServerSettings settings;
  settings.mechanisms = NegotiateMechanisms::kNtlmOnly;
  return settings;
}

// A handshake between two fresh contexts in memory.
HRESULT Handshake(std::unique_ptr<NegotiateContext>* client,
                  std::unique_ptr<NegotiateContext>* server) {
  std::string text;
  HRESULT hr = NegotiateContext::CreateClient(NtlmClient(), client, &text);
  if (SUCCEEDED(hr)) hr = NegotiateContext::CreateServer(NtlmServer(), server, &text);
  if (FAILED(hr)) return hr;
  std::vector<std::uint8_t> to_server, to_client;
  hr = (*client)->Step({}, &to_server);
  while (SUCCEEDED(hr) && !(*server)->complete()) {
    hr = (*server)->Step(to_server, &to_client);
    if (SUCCEEDED(hr) && !(*client)->complete()) hr = (*client)->Step(to_client, &to_server);
  }
  return SUCCEEDED(hr) && !(*client)->complete() ? WS_E_SECURITY_VERIFICATION_FAILURE : hr;
}

// A handshake; with `seal`, then the messages a session seals each way (preamble end or ack, the
// envelope, the end record), sealed and unsealed.
void RunHandshake(benchmark::State& state, bool seal) {
  UseBenchUser();
  const PingSizes sizes = MeasurePing(Url(51001));
  const std::vector<std::vector<std::uint8_t>> client_messages = {
      std::vector<std::uint8_t>(1), std::vector<std::uint8_t>(sizes.request_record),
      std::vector<std::uint8_t>(1)};
  const std::vector<std::vector<std::uint8_t>> server_messages = {
      std::vector<std::uint8_t>(1), std::vector<std::uint8_t>(sizes.reply_record),
      std::vector<std::uint8_t>(1)};
  std::vector<std::uint8_t> sealed, plain;
  for (auto _ : state) {
    std::unique_ptr<NegotiateContext> client, server;
    HRESULT hr = Handshake(&client, &server);
    for (std::size_t i = 0; seal && SUCCEEDED(hr) && i < client_messages.size(); ++i) {
      sealed.clear();
      plain.clear();
      hr = client->Wrap(client_messages[i], &sealed);
      if (SUCCEEDED(hr)) hr = server->Unwrap(sealed, &plain);
      sealed.clear();
      plain.clear();
      if (SUCCEEDED(hr)) hr = server->Wrap(server_messages[i], &sealed);
      if (SUCCEEDED(hr)) hr = client->Unwrap(sealed, &plain);
    }
    if (FAILED(hr)) {
      state.SkipWithError("the handshake failed");
      break;
    }
  }
}

void BM_NegotiateHandshake(benchmark::State& state) {
  RunHandshake(state, /*seal=*/false);
}
BENCHMARK(BM_NegotiateHandshake)->UseRealTime();

void BM_NegotiateHandshakeAndSealing(benchmark::State& state) {
  RunHandshake(state, /*seal=*/true);
}
BENCHMARK(BM_NegotiateHandshakeAndSealing)->UseRealTime();

// Handshakes per second from `threads` threads at once, each doing `each`; negative when one fails.
double HandshakesPerSecond(int threads, int each) {
  std::atomic<bool> failed = false;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < each; ++i) {
        std::unique_ptr<NegotiateContext> client, server;
        if (FAILED(Handshake(&client, &server))) failed = true;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return failed ? -1 : threads * each / seconds;
}

void BM_NegotiateHandshakesInParallel(benchmark::State& state) {
  UseBenchUser();
  constexpr int kThreads = 16;
  constexpr int kEach = 200;
  for (auto _ : state) {
    const double one = HandshakesPerSecond(1, kThreads * kEach);
    const double sixteen = HandshakesPerSecond(kThreads, kEach);
    if (one <= 0 || sixteen <= 0) {
      state.SkipWithError("a handshake failed");
      break;
    }
    state.counters["one_thread_per_s"] = one;
    state.counters["16_threads_per_s"] = sixteen;
    state.counters["speedup"] = sixteen / one;
    state.counters["nproc"] = std::thread::hardware_concurrency();
  }
}
BENCHMARK(BM_NegotiateHandshakesInParallel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace soap

BENCHMARK_MAIN();
