// Records the fuzz targets' seed corpora from real sessions: the independent WCF peer's client
// against the reference service, the system's client against the peer's service, the system's
// client signing in to the reference service with Negotiate, and the item ID lists the system
// sends for the sample workspace's items. Each seed is cut to the input layout of its target.
//
//   tarn-record-fuzz-seeds CORPUS-DIR     (the checked-in fuzz/corpus)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "interop/wcf_peer.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "server/contract/messages.h"
#include "server/contract/operations.h"
#include "service/sample/sample_workspace.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"
#include "soap/channel.h"
#include "soap/framing_decoder.h"
#include "wire/relay.h"

namespace {

namespace fs = std::filesystem;
namespace contract = RuvuvOdorazazavOD::contract;
using Bytes = std::vector<std::uint8_t>;
using soap::framing::FrameDecoder;
using soap::framing::RecordType;

constexpr char kUsers[] = "SEEDS:alice:a-seed-password\n";

struct Streams {
  Bytes from_client;
  Bytes from_server;
};

// Writes each seed as CORPUS/<target>/<name>.
class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}

  void Add(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(root_ / target);
    std::ofstream(root_ / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ++written_;
  }
  int written() const { return written_; }

 private:
  const fs::path root_;
  int written_ = 0;
};

Bytes Prefixed(std::initializer_list<std::uint8_t> prefix, const Bytes& bytes) {
  Bytes out(prefix);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// A relay that keeps each connection's two streams, in the order the connections were made.
class RecordingRelay {
 public:
  explicit RecordingRelay(const std::string& to) {
    wire::RelayObserver observer;
    observer.bytes = [this](std::uint64_t connection, wire::Direction direction,
                            std::span<const std::uint8_t> bytes) {
      std::lock_guard lock(mutex_);
      Bytes& stream = direction == wire::Direction::kClientToServer
                          ? streams_[connection].from_client
                          : streams_[connection].from_server;
      stream.insert(stream.end(), bytes.begin(), bytes.end());
    };
    std::string error;
    if (FAILED(wire::Relay::Start(wire::RelaySettings::PassingThrough(
                                      "net.tcp://127.0.0.1:0" + std::string(PathOf(to)), to),
                                  std::move(observer), &relay_, &error))) {
      throw std::runtime_error("relay: " + error);
    }
  }

  const std::string& url() const { return relay_->url(); }

  std::vector<Streams> Stop() {
    relay_->Stop();
    std::lock_guard lock(mutex_);
    std::vector<Streams> streams;
    for (auto& [connection, both] : streams_) streams.push_back(std::move(both));
    return streams;
  }

 private:
  static std::string_view PathOf(std::string_view url) {
    return url.substr(url.find('/', url.find("//") + 2));
  }

  std::unique_ptr<wire::Relay> relay_;
  std::mutex mutex_;
  std::map<std::uint64_t, Streams> streams_;
};

// The sized envelopes of a stream, in order, and where its upgrade request ends (0: none).
struct Framed {
  std::vector<Bytes> envelopes;
  std::size_t after_upgrade = 0;
};

Framed Frames(const Bytes& stream, FrameDecoder::Role role) {
  Framed framed;
  FrameDecoder decoder(role);
  std::size_t at = 0;
  while (at < stream.size()) {
    std::size_t consumed = 0;
    if (FAILED(decoder.Decode(std::span(stream).subspan(at), &consumed))) break;
    at += consumed;
    if (!decoder.has_record()) continue;
    if (decoder.record() == RecordType::kSizedEnvelope)
      framed.envelopes.push_back(decoder.TakeEnvelope());
    if (decoder.record() == RecordType::kUpgradeRequest) {
      framed.after_upgrade = at;
      break;  // the Negotiate stream follows, which framing does not read
    }
  }
  return framed;
}

// Seeds of the wire's readers from sessions of one call each, the connections in the contract's
// order.
void AddSessions(Corpus& corpus, const std::string& source, const std::vector<Streams>& sessions) {
  const auto operations = contract::Operations();
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const Streams& session = sessions[i];
    const std::string name =
        source + "-" +
        (i < operations.size() ? std::string(operations[i].name()) : std::to_string(i));
    corpus.Add("framing_decoder_fuzzer", name + "-client", Prefixed({0}, session.from_client));
    corpus.Add("framing_decoder_fuzzer", name + "-server", Prefixed({0}, session.from_server));
    corpus.Add("preamble_fuzzer", name + "-client", Prefixed({1}, session.from_client));
    corpus.Add("preamble_fuzzer", name + "-server", Prefixed({0}, session.from_server));
    if (session.from_client.size() <= 0xFFFF) {
      const auto size = session.from_client.size();
      Bytes both =
          Prefixed({static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), 0},
                   session.from_client);
      both.insert(both.end(), session.from_server.begin(), session.from_server.end());
      corpus.Add("session_decoder_fuzzer", name, both);
    }
    const Framed requests = Frames(session.from_client, FrameDecoder::Role::kServer);
    const Framed replies = Frames(session.from_server, FrameDecoder::Role::kClient);
    if (i < operations.size() && !requests.envelopes.empty() && !replies.envelopes.empty()) {
      const auto id = static_cast<std::uint8_t>(contract::IdOf(operations[i]));
      corpus.Add("contract_message_fuzzer", name + "-request",
                 Prefixed({static_cast<std::uint8_t>(id | 0x80)}, requests.envelopes[0]));
      corpus.Add("contract_message_fuzzer", name + "-reply", Prefixed({id}, replies.envelopes[0]));
      corpus.Add("binary_xml_reader_fuzzer", name + "-request",
                 Prefixed({1}, requests.envelopes[0]));
      corpus.Add("binary_xml_reader_fuzzer", name + "-reply", Prefixed({1}, replies.envelopes[0]));
    }
    Bytes messages;  // every request of the session, each after its 16-bit size
    for (const Bytes& request : requests.envelopes) {
      if (request.size() > 0xFFFF) continue;
      messages.push_back(static_cast<std::uint8_t>(request.size()));
      messages.push_back(static_cast<std::uint8_t>(request.size() >> 8));
      messages.insert(messages.end(), request.begin(), request.end());
    }
    if (!messages.empty()) corpus.Add("session_fuzzer", name, messages);
  }
}

// Seeds of the Negotiate stream's reader: what each side sends once the upgrade is granted.
void AddNegotiate(Corpus& corpus, const std::vector<Streams>& sessions) {
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const std::string name = "negotiate-" + std::to_string(i);
    const Framed client = Frames(sessions[i].from_client, FrameDecoder::Role::kServer);
    if (client.after_upgrade == 0 || sessions[i].from_server.empty()) continue;
    // The server's first byte is its upgrade response; the handshake follows.
    corpus.Add("negotiate_stream_fuzzer", name + "-from-server",
               Prefixed({0, 0xFF},
                        Bytes(sessions[i].from_server.begin() + 1, sessions[i].from_server.end())));
    corpus.Add("negotiate_stream_fuzzer", name + "-from-client",
               Prefixed({1, 0xFF}, Bytes(sessions[i].from_client.begin() +
                                             static_cast<std::ptrdiff_t>(client.after_upgrade),
                                         sessions[i].from_client.end())));
    corpus.Add("framing_decoder_fuzzer", name + "-client", Prefixed({0}, sessions[i].from_client));
    corpus.Add("preamble_fuzzer", name + "-client", Prefixed({1}, sessions[i].from_client));
  }
}

// Calls every operation of the contract once, each on a connection of its own, as the system
// makes its calls; each call is bounded, since the peer's service now and then never answers.
void CallEveryOperation(const std::string& url) {
  constexpr auto kTimeout = std::chrono::seconds(5);
  std::uint32_t calls = 0;
  for (const soap::OperationDescription& operation : contract::Operations()) {
    contract::VisitOperation(contract::IdOf(operation), [&](auto op) {
      soap::ClientChannel channel(soap::ChannelSettings{.security = soap::SecurityMode::kNone});
      if (const HRESULT hr = channel.Open(url, soap::DeadlineAfter(kTimeout)); FAILED(hr)) {
        std::cerr << operation.name() << ": the peer did not open a session (" << hr << ")\n";
        return;
      }
      soap::WriterSession session;
      soap::BinaryXmlWriter writer(&session);
      const soap::MessageHeaders headers =
          soap::RequestHeaders(operation.action(), url, GUID{++calls, 0x5EED, 0, {0}});
      Bytes bytes;
      if (SUCCEEDED(contract::WriteRequestMessage(writer, op, headers, getpid(),
                                                  typename decltype(op)::Request{})) &&
          SUCCEEDED(writer.EndMessage(&bytes)) &&
          SUCCEEDED(channel.Send(bytes, soap::DeadlineAfter(kTimeout)))) {
        channel.Receive(&bytes, soap::DeadlineAfter(kTimeout));
      }
      channel.Close(soap::DeadlineAfter(kTimeout));
    });
  }
}

// The item ID lists the system sends for the items of the sample workspace's root, and the
// requests that carry them.
void AddItemIds(Corpus& corpus, const std::string& url) {
  const service::testing::ServiceClient client(url, soap::SecurityMode::kNone);
  contract::GetChildrenRequest request{};
  request.idList = service::testing::AbsoluteList({});
  request.grfFlags = 0xE0;
  decltype(contract::kGetChildren)::Result children;
  if (FAILED(client.Call(contract::kGetChildren, request, &children)) || !children) {
    throw std::runtime_error("the sample workspace's root did not list");
  }
  int index = 0;
  for (const auto& child : *children) {
    if (!child) continue;
    const std::string name = "sample-" + std::to_string(index++);
    const auto absolute = service::testing::AbsoluteList({*child});
    const auto single = service::testing::ChildList(*child);
    corpus.Add("id_lists_fuzzer", name + "-absolute", *absolute.Value);
    corpus.Add("id_lists_fuzzer", name + "-child", *single.Value);
    corpus.Add("item_id_fuzzer", name, *single.Value);
    corpus.Add("item_decoder_fuzzer", name, *single.Value);
  }
}

// Registry files as this platform writes them.
void AddRegistryFiles(Corpus& corpus, const std::string& url, const fs::path& scratch) {
  const fs::path file = scratch / "registry.reg";
  setenv("TARN_REGISTRY_USER", file.c_str(), 1);
  const std::u16string endpoint(url.begin(), url.end());
  const DWORD number = 0x1A;
  const BYTE bytes[] = {0, 1, 2, 0xFE, 0xFF};
  RegSetKeyValueW(HKEY_CURRENT_USER, u"Software\\Venmark\\Tarn", u"ShellServiceEndpoint", REG_SZ,
                  endpoint.c_str(), static_cast<DWORD>((endpoint.size() + 1) * 2));
  RegSetKeyValueW(HKEY_CURRENT_USER, u"Software\\Venmark\\Tarn", u"Count", REG_DWORD, &number,
                  sizeof number);
  RegSetKeyValueW(HKEY_CURRENT_USER, u"Software\\Venmark\\Tarn", nullptr, REG_BINARY, bytes,
                  sizeof bytes);
  std::ifstream in(file, std::ios::binary);
  corpus.Add("registry_file_fuzzer", "written", Bytes(std::istreambuf_iterator<char>(in), {}));
  corpus.Add("endpoint_address_fuzzer", "service", Bytes(url.begin(), url.end()));
  const std::string other = "net.tcp://[::1]:808/Venmark/Tarn/ShellDataSourceService";
  corpus.Add("endpoint_address_fuzzer", "bracketed", Bytes(other.begin(), other.end()));
}

void Record(const fs::path& corpus_root) {
  service::testing::ScratchFolder scratch;
  Corpus corpus(corpus_root);
  const fs::path workspace = scratch.path() / "ws";
  const fs::path users = scratch.path() / "users";
  std::ofstream(users) << kUsers;
  setenv("NTLM_USER_FILE", users.c_str(), 1);
  if (!service::MakeSampleWorkspace(workspace, false).ok()) throw std::runtime_error("sample");
  std::string failure;
  auto plain = service::testing::ServiceProcess::Start(workspace, {"--security", "none"}, &failure);
  if (!plain) throw std::runtime_error(failure);

  {  // The peer's client, each operation with its sample values, against the reference service.
    RecordingRelay relay(plain->url());
    const interop::PeerRun run =
        interop::RunPeer({"client", relay.url()}, {}, std::chrono::minutes(2));
    if (run.exit_code != 0) std::cerr << "peer client: " << run.stderr_text << "\n";
    AddSessions(corpus, "peer-client", relay.Stop());
  }
  {  // The system's client against the peer's service.
    auto peer = interop::PeerService::Start(&failure);
    if (!peer) throw std::runtime_error(failure);
    RecordingRelay relay(peer->address());
    CallEveryOperation(relay.url());
    AddSessions(corpus, "system-client", relay.Stop());
  }
  AddItemIds(corpus, plain->url());
  AddRegistryFiles(corpus, plain->url(), scratch.path());
  plain.reset();

  {  // The system's client signing in to the reference service.
    auto secured = service::testing::ServiceProcess::Start(
        workspace, {"--ntlm-user-file", users.string()}, &failure);
    if (!secured) throw std::runtime_error(failure);
    RecordingRelay relay(secured->url());
    const service::testing::ServiceClient client(relay.url(), soap::SecurityMode::kNegotiate);
    contract::NoResult none;
    client.Call(contract::kPing, contract::EmptyRequest{}, &none);
    contract::GetLocalizedNSEStringRequest text{};
    decltype(contract::kGetLocalizedNSEString)::Result result;
    client.Call(contract::kGetLocalizedNSEString, text, &result);
    AddNegotiate(corpus, relay.Stop());
  }
  std::cout << corpus.written() << " seeds written to " << corpus_root.string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarn-record-fuzz-seeds CORPUS-DIR\n";
    return 2;
  }
  try {
    Record(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "tarn-record-fuzz-seeds: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
