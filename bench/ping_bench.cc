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
//   BM_TcpRoundTrips/N     the floor's bytes in the N round trips a session waits for (3 plain,
//                          6 with Negotiate), the partner in another process
//   BM_HostMemoryOver100000NegotiatePings
//                          this process's resident memory after 1,000 and 100,000 of the
//                          system's Negotiate Pings
//   BM_PingBesideItsAnchors
//                          the floor, both sessions and the handshake in the same blocks of one
//                          run, and the goals' ratios of their medians
//
// Goals: a plain session within 2.5x the floor; a secured one within 1.3x floor + handshake;
// 16 threads at least 8x the handshakes of one (nproc/2 x on a machine of fewer than 15 cores);
// the host's memory within 10 MiB.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

// A server in a child process, as the service is: the security libraries then pay nothing for
// being used by two threads of one process in turn. `start` runs in the child, starts the server
// on threads of its own and answers its port (0 when it could not start); the child reports it
// through a pipe and stops when the pipe closes.
class ChildServer {
 public:
  explicit ChildServer(const std::function<std::uint16_t()>& start) {
    int to_parent[2], to_child[2];
    if (pipe(to_parent) != 0 || pipe(to_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_parent[0]);
      close(to_child[1]);
      const std::uint16_t port = start();
      if (write(to_parent[1], &port, sizeof port) == sizeof port) {
        char byte;
        while (read(to_child[0], &byte, 1) > 0) {
        }
      }
      _exit(0);
    }
    close(to_parent[1]);
    close(to_child[0]);
    stop_ = to_child[1];
    if (read(to_parent[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(to_parent[0]);
  }
  ~ChildServer() {
    if (pid_ <= 0) return;
    close(stop_);
    waitpid(pid_, nullptr, 0);
  }

  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  std::uint16_t port_ = 0;
};

// The Ping service's listener in a child process.
class ChildListener : public ChildServer {
 public:
  explicit ChildListener(SecurityMode security)
      : ChildServer([security]() -> std::uint16_t {
          ListenerSettings settings;
          settings.path = kPath;
          settings.security = security;
          settings.negotiate.mechanisms = NegotiateMechanisms::kNtlmOnly;
          static std::unique_ptr<Listener> listener;
          Listener::Start(settings, &PingService, &listener);
          return listener ? listener->port() : 0;
        }) {}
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

// Answers each connection on `socket` with `rounds` exchanges, each `in` bytes read and `out`
// bytes written, then waits for its client to close; until `stop` is cancelled.
void ServeExchanges(TcpListener& socket, const Cancellation* stop, std::size_t rounds,
                    std::size_t in, std::size_t out) {
  std::vector<std::uint8_t> request(in), reply(out, 0x42);
  for (;;) {
    std::unique_ptr<TcpConnection> connection;
    if (FAILED(socket.Accept(kNoDeadline, stop, &connection))) return;
    HRESULT hr = S_OK;
    for (std::size_t round = 0; SUCCEEDED(hr) && round < rounds; ++round) {
      hr = ReadExactly(*connection, request, kNoDeadline);
      if (SUCCEEDED(hr)) hr = connection->Write(reply, kNoDeadline);
    }
    std::size_t received = 0;
    if (SUCCEEDED(hr)) connection->Read(request, kNoDeadline, &received);  // the client's close
  }
}

// One bare exchange with a ServeExchanges partner: connect, `rounds` times write `request` and
// read `reply` whole, close.
HRESULT Exchange(std::uint16_t port, std::size_t rounds, std::span<const std::uint8_t> request,
                 std::span<std::uint8_t> reply) {
  std::unique_ptr<TcpConnection> connection;
  const Deadline deadline = DeadlineAfter(std::chrono::seconds(10));
  HRESULT hr = TcpConnection::Connect("127.0.0.1", port, deadline, nullptr, &connection);
  for (std::size_t round = 0; SUCCEEDED(hr) && round < rounds; ++round) {
    hr = connection->Write(request, deadline);
    if (SUCCEEDED(hr)) hr = ReadExactly(*connection, reply, deadline);
  }
  return hr;
}

// The floor: the bytes of a plain Ping session each way in one exchange, with a partner on a
// thread of this process.
class TcpFloor {
 public:
  TcpFloor() {
    TcpListener::Listen("127.0.0.1", 0, &socket_);
    const PingSizes sizes = MeasurePing(Url(socket_->port()));
    request_.resize(sizes.sent, 0x41);
    reply_.resize(sizes.answered);
    server_ = std::thread(
        [this] { ServeExchanges(*socket_, &stop_, 1, request_.size(), reply_.size()); });
  }
  ~TcpFloor() {
    stop_.Cancel();
    server_.join();
  }

  HRESULT Exchange() { return soap::Exchange(socket_->port(), 1, request_, reply_); }

 private:
  std::unique_ptr<TcpListener> socket_;
  std::vector<std::uint8_t> request_, reply_;
  Cancellation stop_;
  std::thread server_;
};

void BM_TcpFloor(benchmark::State& state) {
  TcpFloor floor;
  for (auto _ : state) {
    if (FAILED(floor.Exchange())) {
      state.SkipWithError("the exchange failed");
      break;
    }
  }
}
BENCHMARK(BM_TcpFloor)->UseRealTime();

// The same bytes in as many round trips as a session takes (3 plain: the preamble, the envelope,
// the end; 6 with Negotiate: the upgrade, two handshake exchanges, the secured preamble, the
// envelope, the end), the partner in a child process as the session's listener is: the floor of
// a protocol that waits for each answer.
void BM_TcpRoundTrips(benchmark::State& state) {
  const auto rounds = static_cast<std::size_t>(state.range(0));
  const PingSizes sizes = MeasurePing(Url(51001));
  const std::size_t in = sizes.sent / rounds, out = sizes.answered / rounds;
  const ChildServer partner([&]() -> std::uint16_t {
    static std::unique_ptr<TcpListener> socket;
    if (FAILED(TcpListener::Listen("127.0.0.1", 0, &socket))) return 0;
    static std::thread server([=] { ServeExchanges(*socket, nullptr, rounds, in, out); });
    return socket->port();
  });
  const std::vector<std::uint8_t> request(in, 0x41);
  std::vector<std::uint8_t> reply(out);
  for (auto _ : state) {
    if (FAILED(Exchange(partner.port(), rounds, request, reply))) {
      state.SkipWithError("the exchange failed");
      break;
    }
  }
}
BENCHMARK(BM_TcpRoundTrips)->Arg(1)->Arg(3)->Arg(6)->UseRealTime();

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

// The Ping's goals as ratios, each side measured in the same blocks of one run so that the
// machine's load weighs on both alike: the median over the blocks of the microseconds each takes.
void BM_PingBesideItsAnchors(benchmark::State& state) {
  UseBenchUser();
  const ChildListener plain_listener(SecurityMode::kNone);
  const ChildListener secured_listener(SecurityMode::kNegotiate);
  if (plain_listener.port() == 0 || secured_listener.port() == 0) {
    state.SkipWithError("a listener did not start");
    return;
  }
  ServiceProxySettings plain, secured;
  plain.security = SecurityMode::kNone;
  secured.security = SecurityMode::kNegotiate;
  secured.mechanisms = NegotiateMechanisms::kNtlmOnly;
  TcpFloor floor;
  const std::function<HRESULT()> measured[] = {
      [&] { return floor.Exchange(); },
      [&] { return Ping(plain, Url(plain_listener.port())); },
      [] {
        std::unique_ptr<NegotiateContext> client, server;
        return Handshake(&client, &server);
      },
      [&] { return Ping(secured, Url(secured_listener.port())); },
  };
  constexpr int kBlocks = 9;
  constexpr int kEach = 100;
  for (auto _ : state) {
    std::vector<double> micros[std::size(measured)];
    for (int block = 0; block < kBlocks; ++block) {
      for (std::size_t m = 0; m < std::size(measured); ++m) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEach; ++i) {
          if (FAILED(measured[m]())) {
            state.SkipWithError("a measured step failed");
            return;
          }
        }
        micros[m].push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count() /
            kEach);
      }
    }
    double median[std::size(measured)];
    for (std::size_t m = 0; m < std::size(measured); ++m) {
      std::nth_element(micros[m].begin(), micros[m].begin() + kBlocks / 2, micros[m].end());
      median[m] = micros[m][kBlocks / 2];
    }
    const auto [tcp, plain_ping, handshake, secured_ping] = median;
    state.counters["floor_us"] = tcp;
    state.counters["plain_us"] = plain_ping;
    state.counters["handshake_us"] = handshake;
    state.counters["negotiate_us"] = secured_ping;
    state.counters["plain_per_floor"] = plain_ping / tcp;                       // goal <= 2.5
    state.counters["negotiate_per_anchor"] = secured_ping / (tcp + handshake);  // goal <= 1.3
  }
}
BENCHMARK(BM_PingBesideItsAnchors)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace soap

BENCHMARK_MAIN();
