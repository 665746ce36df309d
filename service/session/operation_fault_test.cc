// Every operation of the contract as the service carries it out (the system's own client against
// the service in this process), with each file-system step and each database call of the
// service failing in turn: the call ends with the service's fault, and the workspace is as it
// was, no file or metadata row half written; or a step whose failure is passed over failed and
// the call's answer and changes are whole. The same call then answers as it does when nothing
// fails. Each run starts from a copy of one small workspace.
#include <errno.h>
#include <sqlite3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "columns/value_cache.h"
#include "platform/message_table.h"
#include "platform/testing/fault_walk.h"
#include "platform/testing/private_notification_folder.h"
#include "server/client_calls_test_util.h"
#include "server/wcf_server.h"
#include "server/wcf_server_test_util.h"
#include "service/session/service.h"
#include "service/store/testing/store_agreement.h"
#include "service/testing/service_process.h"

namespace RuvuvOdorazazavOD {
namespace {

namespace fs = std::filesystem;
using platform::fault::Layer;
using service::testing::ScratchFolder;
using testing::ListOf;

// The processes of this program announce to each other only.
const std::string kNotificationFolder = ::platform::testing::UsePrivateNotificationFolder();

constexpr GUID kDataSource = {
    0x0f9ed8b2, 0xec5d, 0x488e, {0x82, 0x93, 0x63, 0x7b, 0x2c, 0x6d, 0x66, 0xbe}};
constexpr DWORD kEverything = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;

// What the workspace holds on disk (each path, and a file's content) and in its database.
std::string Snapshot(const fs::path& workspace) {
  std::ostringstream text;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(workspace)) {
    const fs::path relative = fs::relative(entry.path(), workspace);
    if (*relative.begin() == ".tarn") continue;
    text << relative.string();
    if (entry.is_regular_file()) text << " = " << std::ifstream(entry.path()).rdbuf();
    text << "\n";
  }
  for (const auto& [path, kind] : service::testing::DatabasePaths(workspace)) {
    text << "row " << path << " " << static_cast<int>(kind) << "\n";
  }
  return text.str();
}

// docs/a.txt and docs/b.txt, served without transport security by a service in this process
// at one address for every run, each run on a fresh copy of the workspace.
class OperationFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(original() / "docs");
    std::ofstream(original() / "docs" / "a.txt") << "first";
    std::ofstream(original() / "docs" / "b.txt") << "second";
    log_file_ = std::fopen("/dev/null", "w");
    log_ = std::make_unique<service::CallLog>(log_file_);
    // The store gives the items their ids on the original, which every copy then keeps.
    Start(original(), "net.tcp://127.0.0.1:0/Venmark/Tarn/ShellDataSourceService");
    ASSERT_TRUE(service_);
    url_ = service_->url();
    service_at_.emplace(url_, /*secured=*/false);
    WcfServer::Initialize();
    std::vector<ITEMDATA> root, docs;
    ASSERT_EQ(server_.GetChildren(kDataSource, ListOf({}), kEverything, nullptr, root).hr, S_OK);
    ASSERT_EQ(root.size(), 1u);
    ASSERT_EQ(server_.GetChildren(kDataSource, ListOf(root), kEverything, nullptr, docs).hr, S_OK);
    ASSERT_EQ(docs.size(), 2u);
    folder_ = ListOf(root);
    const IServer::OwnedIDList a = ListOf({root[0], docs[0]});
    children_.emplace_back(ILClone(ILFindLastID(a.get())));
    service_->Stop();
    service_.reset();
  }
  void TearDown() override {
    if (service_) service_->Stop();
    service_.reset();
    service_at_.reset();
    Server::Cache::testing::ResetValueCache();
    if (log_file_) std::fclose(log_file_);
  }

  fs::path original() const { return scratch_.path() / "original"; }
  fs::path workspace() const { return scratch_.path() / "ws"; }

  void Start(const fs::path& workspace, const std::string& url) {
    service::ServiceOptions options;
    options.workspace = workspace;
    options.listen = url;
    options.security = soap::SecurityMode::kNone;
    service::Result<std::unique_ptr<service::Service>> started =
        service::Service::Start(options, *log_);
    ASSERT_TRUE(started.ok()) << started.status().message();
    service_ = std::move(started).value();
  }

  // The service on a fresh copy of the original workspace.
  void Restart() {
    if (service_) service_->Stop();
    service_.reset();
    fs::remove_all(workspace());
    fs::copy(original(), workspace(), fs::copy_options::recursive);
    Start(workspace(), url_);
    before_ = Snapshot(workspace());
  }

  // Walks `layer`'s calls through `call`, failing each with `error`; answers the faults injected.
  std::size_t Walk(const testing::ClientCall& call, Layer layer, int error) {
    // What the call answers and leaves when nothing fails.
    Restart();
    const InvokeResult answer = call.call();
    const std::string after = Snapshot(workspace());
    const auto agreeing = [&] {
      EXPECT_EQ(service::testing::DatabasePaths(workspace()),
                service::testing::DiskPaths(workspace()));
    };
    return platform::testing::WalkFaults(
        layer, error, [&] { Restart(); }, call.call,
        [&](const InvokeResult& result) {
          agreeing();
          if (result.hr == answer.hr && result.message == answer.message) {
            EXPECT_EQ(Snapshot(workspace()), after) << "a change reported done was not made";
            return false;
          }
          EXPECT_EQ(result.hr, WS_E_ENDPOINT_FAULT_RECEIVED) << platform::FailureName(result.hr);
          EXPECT_FALSE(result.message.empty());
          EXPECT_EQ(Snapshot(workspace()), before_) << "a failed call left a part of itself";
          return true;
        },
        [&](const InvokeResult& result) {
          agreeing();
          EXPECT_EQ(result.hr, answer.hr);
          EXPECT_EQ(result.message, answer.message);
          EXPECT_EQ(Snapshot(workspace()), after);
        });
  }

  ScratchFolder scratch_;
  std::FILE* log_file_ = nullptr;
  std::unique_ptr<service::CallLog> log_;
  std::unique_ptr<service::Service> service_;
  std::string url_;
  std::optional<testing::ServiceAt> service_at_;
  const WcfServer server_;
  IServer::OwnedIDList folder_;
  IServer::OwnedIDLists children_;
  std::string before_;
};

TEST_F(OperationFaultTest, EveryOperationFailsWhollyOrIsMadeWhateverStepOfTheServiceFails) {
  const struct Fault {
    const char* name;
    Layer layer;
    int error;
  } faults[] = {
      {"a file step fails with EIO", Layer::kFile, EIO},
      {"a database call fails with an I/O error", Layer::kStore, SQLITE_IOERR},
  };
  std::vector<testing::ClientCall> calls =
      testing::EveryClientCall(server_, kDataSource, folder_, children_);
  // A copy pasted into its own folder, which the service carries out at the paste.
  const auto named = [&](std::string_view name) {
    return std::ranges::find_if(calls, [&](const auto& c) { return c.operation == name; })->call;
  };
  calls.push_back({"OnCopy then OnPaste", [copy = named("OnCopy"), paste = named("OnPaste")] {
                     const InvokeResult copied = copy();
                     return copied.Failed() ? copied : paste();
                   }});
  for (const testing::ClientCall& call : calls) {
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(call.operation) + ", " + fault.name);
      const std::size_t injected = Walk(call, fault.layer, fault.error);
      std::printf("%s, %s: %zu faults injected and survived\n", call.operation, fault.name,
                  injected);
    }
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
