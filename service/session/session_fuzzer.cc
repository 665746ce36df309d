// Any bytes as the requests of one session with the service, over a small sample workspace:
// each message is answered with a reply or a fault that reads as a whole document, or ends the
// session; nothing crashes. The input is a run of messages, each after a 16-bit little-endian
// size; the last takes what remains.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "service/sample/sample_workspace.h"
#include "service/session/call_log.h"
#include "service/session/session.h"
#include "soap/binary_xml_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Changes pile up in the workspace; it is made afresh every so many inputs.
constexpr int kInputsPerWorkspace = 2000;

class Workspace {
 public:
  Workspace() {
    char pattern[] = "/tmp/tarn-session-fuzz-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    folder_ = pattern;
    gone_.Cancel();  // as if every client had gone: a Sleep answers at once
  }
  ~Workspace() {
    store_.reset();
    std::filesystem::remove_all(folder_);
    std::fclose(log_);
  }

  service::WorkspaceStore& store() {
    if (!store_ || ++inputs_ == kInputsPerWorkspace) Renew();
    return *store_;
  }
  service::ServiceState& state() { return state_; }
  service::CallLog& log() { return call_log_; }
  const soap::Cancellation* gone() const { return &gone_; }

 private:
  void Renew() {
    store_.reset();
    inputs_ = 0;
    std::filesystem::remove_all(folder_ / "workspace");
    Check(service::MakeSampleWorkspace(folder_ / "workspace", false).ok());
    auto store = service::WorkspaceStore::Open(folder_ / "workspace");
    Check(store.ok());
    store_ = std::move(store).value();
  }

  std::filesystem::path folder_;
  std::FILE* const log_ = std::fopen("/dev/null", "w");
  service::CallLog call_log_{log_};
  service::ServiceState state_{service::DropRules{}};
  soap::Cancellation gone_;
  std::unique_ptr<service::WorkspaceStore> store_;
  int inputs_ = 0;
};

// The reply reads to its end, in the session the client keeps of the service's strings.
void CheckReply(soap::ReaderSession& session, std::span<const std::uint8_t> reply) {
  soap::BinaryXmlReader reader(&session);
  Check(SUCCEEDED(reader.SetInput(reply)));
  for (;;) {
    Check(SUCCEEDED(reader.Read()));
    if (reader.kind() == soap::NodeKind::kEndOfDocument) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Workspace workspace;
  service::ServiceSession session(workspace.store(), workspace.state(),
                                  {soap::SecurityMode::kNone, "", workspace.gone()},
                                  workspace.log());
  soap::ReaderSession replies;
  std::span<const std::uint8_t> input(data, size);
  while (!input.empty()) {
    std::size_t message_size = input.size();
    if (input.size() >= 2) {
      message_size = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
      input = input.subspan(2);
    }
    std::vector<std::uint8_t> reply;
    if (FAILED(session.Answer(input.first(message_size), &reply))) break;
    CheckReply(replies, reply);
    input = input.subspan(message_size);
  }
  return 0;
}
