// The system and the service under load from many threads at once, the service in this process
// so that ThreadSanitizer sees both sides (scripts/tsan.sh): 32 threads, each making 1,000
// operations drawn at random from enumerations, column values through the value cache, the
// cache's sweep and clearing, renames that the service announces as changes, change
// notifications, and calls cancelled while the service is still working on them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "columns/value_cache.h"
#include "platform/change_notify.h"
#include "platform/property_keys.h"
#include "platform/testing/private_notification_folder.h"
#include "server/contract/messages.h"
#include "server/wcf_server.h"
#include "server/wcf_server_test_util.h"
#include "service/sample/sample_workspace.h"
#include "service/session/service.h"
#include "service/testing/service_process.h"
#include "soap/channel.h"

namespace RuvuvOdorazazavOD {
namespace {

// The processes of this program announce to each other only: a scratch notification folder,
// removed at exit.
const std::string kNotificationFolder = ::platform::testing::UsePrivateNotificationFolder();

namespace contract = RuvuvOdorazazavOD::contract;
using service::testing::ScratchFolder;
using testing::ListOf;

// Also the number of files SetUp makes, one for each thread to rename.
constexpr int kThreads = 32;
constexpr int kOperationsPerThread = 1000;
// Every call below that takes a data source passes this one, so the threads meet over the same
// folders and items.
constexpr GUID kDataSource = {
    0x0f9ed8b2, 0xec5d, 0x488e, {0x82, 0x93, 0x63, 0x7b, 0x2c, 0x6d, 0x66, 0xbe}};
constexpr DWORD kEverything = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
// Far longer than the five seconds of the Sleep in CancelASleep, so a cancellation that fails to
// take effect shows as a normal reply and not as a timeout.
constexpr auto kCallTimeout = std::chrono::seconds(60);

// The values index both the failure counters and kOperationNames, so a new operation goes before
// kCount and needs a name at the same place in the list.
enum class Operation { kEnumerate, kValue, kSweep, kRename, kNotify, kCancel, kCount };
constexpr int kOperations = static_cast<int>(Operation::kCount);
constexpr const char* kOperationNames[] = {"enumerations", "values",        "sweeps",
                                           "renames",      "notifications", "cancellations"};

// SetUp fills the item lists before any thread starts and the threads only read them, so they need
// no lock. What a thread changes, such as its own file's item, is local to Run.
class StressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path workspace = scratch_.path() / "ws";
    ASSERT_TRUE(service::MakeSampleWorkspace(workspace, false).ok());
    std::filesystem::create_directories(workspace / "stress");
    for (int i = 0; i < kThreads; ++i) {
      std::ofstream(workspace / "stress" / ("thread " + std::to_string(i) + ".txt")) << i;
    }
    service::ServiceOptions options;
    options.workspace = workspace;
    // Port 0 lets the system choose a free one; the real address is taken from the service's url()
    // once it has started.
    options.listen = "net.tcp://127.0.0.1:0/Venmark/Tarn/ShellDataSourceService";
    options.security = soap::SecurityMode::kNone;
    log_file_ = std::fopen("/dev/null", "w");
    log_ = std::make_unique<service::CallLog>(log_file_);
    service::Result<std::unique_ptr<service::Service>> started =
        service::Service::Start(options, *log_);
    ASSERT_TRUE(started.ok()) << started.status().message();
    service_ = std::move(started).value();
    service_at_.emplace(service_->url(), /*secured=*/false);
    WcfServer::Initialize();

    ASSERT_EQ(server_.GetChildren(kDataSource, ListOf({}), kEverything, nullptr, root_).hr, S_OK);
    // The stress folder is found by name, as its item is the parent in every rename. It also makes
    // sure that root_ is not empty, which the modulo in Run relies on.
    for (const ITEMDATA& item : root_) {
      if (item.Name == u"stress") stress_ = item;
    }
    ASSERT_EQ(server_.GetChildren(kDataSource, ListOf({stress_}), kEverything, nullptr, files_).hr,
              S_OK);
    ASSERT_EQ(files_.size(), static_cast<std::size_t>(kThreads));
  }
  // Runs even when an assertion in SetUp has failed, hence the null checks. The service is stopped
  // and destroyed before the file its log writes to is closed.
  void TearDown() override {
    service_at_.reset();
    if (service_) service_->Stop();
    service_.reset();
    Server::Cache::testing::ResetValueCache();
    if (log_file_) std::fclose(log_file_);
  }

  // One thread's share: each operation checked, failures counted.
  void Run(int thread, std::array<std::atomic<int>, kOperations>* failures) {
    // Seeded by the thread's number, so each thread gets the same stream of numbers on every run;
    // how the threads interleave still varies.
    std::mt19937 random(static_cast<unsigned>(thread));
    const std::u16string own_name = u"thread " + platform::Utf8ToUtf16(std::to_string(thread));
    // The item as the last rename left it. The next rename has to start from it, because the
    // earlier item carries the old name.
    ITEMDATA own = DefaultItemData();
    for (const ITEMDATA& file : files_) {
      if (file.Name == own_name + u".txt") own = file;
    }
    const IServer::OwnedIDList root = ListOf({});
    for (int i = 0; i < kOperationsPerThread; ++i) {
      const ITEMDATA& item = root_[random() % root_.size()];
      const IServer::OwnedIDList absolute = ListOf({item});
      // Points into `absolute`, which must therefore outlive the switch.
      const PCUITEMID_CHILD child = ILFindLastID(absolute.get());
      bool ok = true;
      const int operation = static_cast<int>(random() % kOperations);
      switch (static_cast<Operation>(operation)) {
        case Operation::kEnumerate: {
          std::vector<ITEMDATA> children;
          // The renames stay inside the stress folder, so the root keeps the same number of items
          // throughout.
          ok = server_.GetChildren(kDataSource, root, kEverything, nullptr, children).hr == S_OK &&
               children.size() == root_.size();
          break;
        }
        case Operation::kValue: {
          Server::Cache::CachedValue value;
          const HRESULT hr =
              Server::Cache::GetColumnValue(kDataSource, root.get(), child, PKEY_Size, value);
          ok = hr == S_OK || hr == E_FAIL;  // a folder has no size
          break;
        }
        // Stores a value and then clears either the whole folder or just this item, while other
        // threads fetch values of the same root items. Nothing is checked here; the point is the
        // race with kValue.
        case Operation::kSweep: {
          VARIANT modified{};
          modified.vt = VT_I4;
          modified.lVal = i;
          Server::Cache::StoreValueIfAbsent(kDataSource, root.get(), child, modified, nullptr);
          if (random() % 2)
            Server::Cache::ClearFolderValues(kDataSource, root.get());
          else
            Server::Cache::ClearItemValues(kDataSource, root.get(), child);
          break;
        }
        case Operation::kRename: {
          std::unique_ptr<ITEMDATA> renamed;
          // The name follows the pass number, not the last rename. Thread 3 asks for "thread 3
          // (renamed).txt" on odd passes and "thread 3.txt" on even ones, so renames on passes 4
          // and 8 with none between ask for the name the file already has, and that must succeed
          // too. No two threads touch the same file.
          const std::u16string name = own_name + (i % 2 ? u" (renamed).txt" : u".txt");
          const InvokeResult result = server_.OnChangeName(kDataSource, ListOf({stress_, own}),
                                                           nullptr, name.c_str(), renamed);
          ok = result.hr == S_OK && renamed;
          if (ok) own = *renamed;
          break;
        }
        // Only sends the notification, so it cannot count as failed.
        case Operation::kNotify:
          SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, absolute.get(), nullptr);
          break;
        case Operation::kCancel:
          ok = CancelASleep(random);
          break;
        case Operation::kCount:
          break;
      }
      // Counted instead of asserted, so a failure does not stop the thread and the test can report
      // a total for each kind.
      if (!ok) ++(*failures)[static_cast<std::size_t>(operation)];
    }
  }

  // A Sleep the service starts on, and the call cancelled by another thread meanwhile.
  bool CancelASleep(std::mt19937& random) {
    // A channel of its own for each call: aborting it ends this call and leaves those of the other
    // threads alone.
    soap::ClientChannel channel(soap::ChannelSettings{.security = soap::SecurityMode::kNone});
    const soap::Deadline deadline = soap::DeadlineAfter(kCallTimeout);
    if (FAILED(channel.Open(service_->url(), deadline))) return false;
    soap::WriterSession session;
    soap::BinaryXmlWriter writer(&session);
    std::vector<std::uint8_t> request;
    const soap::MessageHeaders headers =
        soap::RequestHeaders(contract::Describe(contract::OperationId::Sleep).action(),
                             service_->url(), GUID{1, 0, 0, {0}});
    contract::SleepRequest sleep;
    // Much longer than the longest delay before the abort, just under 2 milliseconds, so the
    // service should still be waiting when it comes.
    sleep.seconds = 5;
    if (FAILED(contract::WriteRequestMessage(writer, contract::kSleep, headers, 1, sleep)) ||
        FAILED(writer.EndMessage(&request)) || FAILED(channel.Send(request, deadline))) {
      return false;
    }
    // The delay is drawn in the capture, on the calling thread, so the generator is not shared
    // with the canceller.
    std::thread canceller([&channel, delay = random() % 2000] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      channel.Abort();
    });
    std::vector<std::uint8_t> reply;
    const HRESULT hr = channel.Receive(&reply, deadline);
    // Joined before the channel is closed or goes out of scope, since the canceller holds a
    // reference to it.
    canceller.join();
    channel.Close(deadline);
    // Cancelled during the wait, or before it began.
    return hr == WS_E_OPERATION_ABORTED || hr == WS_E_OBJECT_FAULTED;
  }

  // Declared first and so destroyed last, after everything that may use the workspace in it.
  ScratchFolder scratch_;
  std::FILE* log_file_ = nullptr;
  std::unique_ptr<service::CallLog> log_;
  std::unique_ptr<service::Service> service_;
  std::optional<testing::ServiceAt> service_at_;
  // One server object for all the threads, so its const methods are called concurrently.
  const WcfServer server_;
  std::vector<ITEMDATA> root_;
  ITEMDATA stress_ = DefaultItemData();
  std::vector<ITEMDATA> files_;
};

// Makes 32,000 operations in all, or about 5,300 of each of the six kinds.
TEST_F(StressTest, ThirtyTwoThreadsOfMixedOperationsRunCleanTogether) {
  std::array<std::atomic<int>, kOperations> failures{};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([this, thread, &failures] { Run(thread, &failures); });
  }
  // All threads must end before the counters are read, and before `failures`, which they hold by
  // reference, goes away.
  for (std::thread& thread : threads) thread.join();
  for (int operation = 0; operation < kOperations; ++operation) {
    EXPECT_EQ(failures[static_cast<std::size_t>(operation)], 0)
        << kOperationNames[operation] << " failed";
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
