// The system's own client, WcfServer, against the service with Negotiate: what the namespace
// receives when it browses the sample workspace.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "framework/archive.h"
#include "framework/item_id.h"
#include "items/item_payload.h"
#include "platform/com_memory.h"
#include "platform/shell_types.h"
#include "platform/testing/failing_allocation.h"
#include "server/wcf_server.h"
#include "server/wcf_server_test_util.h"
#include "service/testing/unsecured_sample_service.h"
#include "service/sample/sample_workspace.h"
#include "service/testing/service_process.h"

namespace RuvuvOdorazazavOD {
namespace {

using service::testing::ScratchFolder;
using service::testing::ServiceProcess;
using testing::ListOf;

constexpr GUID kDataSource = {
    0x0f9ed8b2, 0xec5d, 0x488e, {0x82, 0x93, 0x63, 0x7b, 0x2c, 0x6d, 0x66, 0xbe}};
// The flags add up, so a listing made with this mask holds folders, files and hidden entries
// alike, and a lookup by name cannot miss because of a filter.
constexpr DWORD kEverything = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;

// Returns a reference into `items`, so the vector must stay alive and unchanged while the result
// is used. `items` must hold at least one element: a name not found is recorded as a test failure,
// and the first item then stands in for it.
const ITEMDATA& Named(const std::vector<ITEMDATA>& items, std::u16string_view name) {
  for (const ITEMDATA& item : items) {
    if (item.Name == name) return item;
  }
  ADD_FAILURE() << "no item of that name";
  return items.front();
}

// Runs the service as a separate process on a scratch workspace, with client and service taking
// the same NTLM user from one file.
class WcfServerTest : public ::testing::Test {
 protected:
  // The order matters: the workspace and the user file must be on disk before the process starts,
  // and `service_at_` needs the URL that only a started process has. The environment variable
  // gives this process, the client, its credential; the argument gives the service the same file
  // to check it against.
  void SetUp() override {
    ASSERT_TRUE(service::MakeSampleWorkspace(workspace_.path() / "ws", false).ok());
    const std::filesystem::path users = workspace_.path() / "users";
    std::ofstream(users) << "TESTDOM:alice:correct-horse-battery\n";
    setenv("NTLM_USER_FILE", users.c_str(), 1);
    std::string failure;
    service_ = ServiceProcess::Start(workspace_.path() / "ws", {"--ntlm-user-file", users.string()},
                                     &failure);
    ASSERT_TRUE(service_) << failure;
    service_at_ = std::make_unique<testing::ServiceAt>(service_->url(), /*secured=*/true);
  }

  // Members are destroyed in reverse order, so the scratch folder is declared first and goes last,
  // after the process that serves from it.
  ScratchFolder workspace_;
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<testing::ServiceAt> service_at_;
  const WcfServer server_;
};

TEST_F(WcfServerTest, TheNamespaceBrowsesTheWorkspace) {
  std::u16string location;
  ASSERT_EQ(server_.GetWorkspaceLocation(kDataSource, ListOf({}), location).hr, S_OK);
  // The location is a Windows path: a drive root in front, and at the end the folder `ws` that
  // SetUp made.
  EXPECT_TRUE(location.starts_with(u"Z:\\") && location.ends_with(u"\\ws"));

  std::vector<ITEMDATA> root;
  ASSERT_EQ(server_.GetChildren(kDataSource, ListOf({}), kEverything, nullptr, root).hr, S_OK);
  // A reference into `root`, which is why the next listing fills a vector of its own.
  const ITEMDATA& projects = Named(root, u"Projects");
  EXPECT_TRUE(projects.Attributes & SFGAO_FOLDER);
  EXPECT_FALSE(projects.Id.empty());
  EXPECT_NE(projects.LastModified.dwHighDateTime, 0u);
  ASSERT_TRUE(projects.LastModifiedText);

  std::vector<ITEMDATA> inside;
  // Steps down one level using the ID the service gave out in the listing before, as a browsing
  // shell would.
  ASSERT_EQ(server_.GetChildren(kDataSource, ListOf({projects}), kEverything, nullptr, inside).hr,
            S_OK);
  const ITEMDATA& roadmap = Named(inside, u"Roadmap.md");

  std::vector<IServer::GetShellColumnsResult> columns;
  ASSERT_EQ(server_.GetShellColumns(kDataSource, columns).hr, S_OK);
  // Guards the index 4 used below; a shorter list ends the test here.
  ASSERT_GE(columns.size(), 5u);
  EXPECT_EQ(columns[4].Name, u"Title");
  EXPECT_TRUE(columns[4].DefaultVisible);

  const IServer::OwnedIDList folder = ListOf({projects});
  const IServer::OwnedIDList child = ListOf({roadmap});
  // Points into the memory of `child`, which must therefore outlive the call below. The folder's
  // list and this last ID together name the file.
  const PCUITEMID_CHILD roadmap_id = ILFindLastID(child.get());
  std::vector<IServer::GetPropertiesResult> values;
  ASSERT_EQ(
      server_
          .GetColumnValues(kDataSource, folder.get(), {roadmap_id},
                           {{PROPERTYKEY{columns[4].Fmtid, columns[4].Pid}, u"Title"}}, values)
          .hr,
      S_OK);
  ASSERT_EQ(values.size(), 1u);
  // The answer carries the ID of the item it belongs to, so a caller can match values to items
  // without relying on their order.
  EXPECT_EQ(values[0].Item.Id, roadmap.Id);
  ASSERT_EQ(values[0].Values.size(), 1u);
  ASSERT_TRUE(values[0].Values[0].DisplayValue);
  EXPECT_FALSE(values[0].Values[0].DisplayValue->empty());

  std::u16string name_title;
  ASSERT_EQ(server_.GetLocalizedNSEString(0, name_title).hr, S_OK);
  EXPECT_EQ(name_title, u"Name");
}

TEST_F(WcfServerTest, AFailureReachesTheNamespaceAsTheServicesReason) {
  std::vector<ITEMDATA> root;
  ASSERT_EQ(server_.GetChildren(kDataSource, ListOf({}), kEverything, nullptr, root).hr, S_OK);
  // The listing comes before the removal, so the client holds an ID the service really gave out
  // for a folder that is then gone. This is the state of a shell window left open while the disk
  // changes.
  const ITEMDATA pictures = Named(root, u"Pictures");
  std::filesystem::remove_all(workspace_.path() / "ws" / "Pictures");

  std::vector<ITEMDATA> children;
  const InvokeResult result =
      server_.GetChildren(kDataSource, ListOf({pictures}), kEverything, nullptr, children);
  EXPECT_EQ(result.hr, WS_E_ENDPOINT_FAULT_RECEIVED);
  EXPECT_EQ(result.message, u"The folder 'Pictures' no longer exists.");
  // The log is written by another process, so the test waits for the line, up to ten seconds,
  // instead of reading it once.
  EXPECT_TRUE(service_->WaitForLog("user=TESTDOM\\alice", std::chrono::seconds(10)));
}

// Each allocation of a call, failed in turn, fails the call with E_OUTOFMEMORY and no text: the
// host sees a failure code, never an exception, and the outputs as far as the call got.
using WcfServerAllocationTest = testing::UnsecuredSampleServiceTest;

// Round n makes the nth allocation fail. The walk ends by itself at the first n beyond the
// allocations a call makes: with 150 of them, rounds 1 to 150 would fail and round 151 would run
// clean.
TEST_F(WcfServerAllocationTest, AFailedAllocationAnywhereInACallIsOutOfMemory) {
  const IServer::OwnedIDList root = ListOf({});
  for (std::size_t n = 1;; ++n) {
    std::vector<ITEMDATA> children;
    InvokeResult result(S_OK);
    bool ran_clean = false;
    {
      // The inner scope ends `failing` before the checks, which may allocate too, so that it
      // covers the call alone. Whether it struck has to be read while it still exists.
      const platform::testing::FailingAllocation failing(n);
      result = server_.GetChildren(kDataSource, root, kEverything, nullptr, children);
      ran_clean = !failing.failed();
    }
    if (ran_clean) {
      EXPECT_EQ(result.hr, S_OK);
      EXPECT_FALSE(children.empty());
      EXPECT_GT(n, 100u);  // the walk went through the whole call
      break;
    }
    ASSERT_EQ(result.hr, E_OUTOFMEMORY) << "allocation " << n;
    EXPECT_EQ(result.message, u"");
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
