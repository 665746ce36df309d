// The service end to end: the executable on a sample workspace, called over net.tcp as the
// system calls it, each call on a fresh connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/shell_types.h"
#include "platform/text.h"
#include "service/sample_workspace.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"

namespace service {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using testing::AbsoluteList;
using testing::Named;
using testing::ScratchFolder;
using testing::ServiceClient;
using testing::ServiceProcess;
using Items = contract::List<contract::ShellItemWcf>;

constexpr UINT kEverything = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;

contract::GetChildrenRequest ListRequest(const std::vector<contract::ShellItemWcf>& folder,
                                         UINT flags = kEverything) {
  contract::GetChildrenRequest request;
  request.idList = AbsoluteList(folder);
  request.grfFlags = flags;
  return request;
}

std::vector<std::u16string> NamesOf(const Items& items) {
  std::vector<std::u16string> names;
  for (const auto& item : items) names.push_back(item->Name.value_or(u"?"));
  return names;
}

// A sample workspace served by its own service process, and an NTLM user for its clients.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeSampleWorkspace(workspace_.path() / "ws", false).ok());
    users_ = scratch_.path() / "users";
    std::ofstream(users_) << "TESTDOM:alice:correct-horse-battery\n";
    setenv("NTLM_USER_FILE", users_.c_str(), 1);  // the clients' credential
  }

  void Start(soap::SecurityMode security) {
    std::vector<std::string> options = {"--ntlm-user-file", users_.string()};
    if (security == soap::SecurityMode::kNone) options = {"--security", "none"};
    std::string failure;
    service_ = ServiceProcess::Start(workspace_.path() / "ws", options, &failure);
    ASSERT_TRUE(service_) << failure;
    client_ = std::make_unique<ServiceClient>(service_->url(), security);
  }

  Items Children(const std::vector<contract::ShellItemWcf>& folder, UINT flags = kEverything) {
    std::optional<Items> children;
    std::string fault;
    EXPECT_EQ(client_->Call(contract::kGetChildren, ListRequest(folder, flags), &children, &fault),
              S_OK)
        << fault;
    return children.value_or(Items{});
  }

  ScratchFolder workspace_;
  ScratchFolder scratch_;
  std::filesystem::path users_;
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<ServiceClient> client_;
};

TEST_F(ServiceTest, AnswersASignedInClientAndLogsWhoCalled) {
  Start(soap::SecurityMode::kNegotiate);
  contract::NoResult none;
  ASSERT_EQ(client_->Call(contract::kPing, {}, &none), S_OK);

  contract::String location;
  contract::GetWorkspaceLocationRequest request;
  request.dataSourcePidl = AbsoluteList({});
  ASSERT_EQ(client_->Call(contract::kGetWorkspaceLocation, request, &location), S_OK);
  const std::string expected = "Z:" + std::filesystem::canonical(workspace_.path() / "ws").string();
  std::string windows = expected;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  EXPECT_EQ(location, platform::Utf8ToUtf16(windows));

  EXPECT_TRUE(service_->WaitForLog("GetWorkspaceLocation", std::chrono::seconds(10)));
  const std::string log = service_->Log();
  EXPECT_NE(log.find(" Ping "), std::string::npos) << log;
  EXPECT_NE(log.find("ok user=TESTDOM\\alice"), std::string::npos) << log;
  EXPECT_EQ(log.find("correct-horse-battery"), std::string::npos) << log;
}

TEST_F(ServiceTest, ListsAFolderAsTheEnumerationFlagsAsk) {
  Start(soap::SecurityMode::kNone);
  const Items root = Children({});
  const std::vector<std::u16string> everything = NamesOf(root);
  EXPECT_NE(std::find(everything.begin(), everything.end(), u".notes.txt"), everything.end());
  EXPECT_NE(std::find(everything.begin(), everything.end(), u"Документы"), everything.end());

  const struct {
    const char* name;
    UINT flags;
    bool folders, files, hidden;
  } rows[] = {
      {"folders", SHCONTF_FOLDERS, true, false, false},
      {"files", SHCONTF_NONFOLDERS, false, true, false},
      {"files with hidden ones", SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, false, true, true},
      {"nothing asked", 0, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::size_t expected = 0;
    for (const auto& item : root) {
      const bool folder = (item->Attributes & SFGAO_FOLDER) != 0;
      const bool hidden = (item->Attributes & SFGAO_HIDDEN) != 0;
      expected += (folder ? row.folders : row.files) && (row.hidden || !hidden);
    }
    EXPECT_EQ(Children({}, row.flags).size(), expected);
  }

  // Every item has its ids and a date; a folder's ID list lists what is inside it.
  const contract::ShellItemWcf projects = Named(root, u"Projects");
  EXPECT_FALSE(projects.Id.value_or(u"").empty());
  EXPECT_FALSE(projects.TarnId.value_or(u"").empty());
  ASSERT_TRUE(projects.LastModifiedDate);
  EXPECT_EQ(projects.LastModifiedDate->Type, 7u);
  const Items inside = Children({projects});
  const contract::ShellItemWcf apollo = Named(inside, u"Apollo");
  EXPECT_EQ(NamesOf(Children({projects, apollo}, SHCONTF_FOLDERS)),
            std::vector<std::u16string>{u"Design"});
}

TEST_F(ServiceTest, AVanishedFolderIsAFaultThatNamesIt) {
  Start(soap::SecurityMode::kNone);
  const contract::ShellItemWcf projects = Named(Children({}), u"Projects");
  const contract::ShellItemWcf empty = Named(Children({projects}), u"Empty");
  std::filesystem::remove(workspace_.path() / "ws" / "Projects" / "Empty");

  EXPECT_EQ(client_->FaultOf(contract::kGetChildren, ListRequest({projects, empty})),
            "The folder 'Empty' no longer exists.");
  const contract::ShellItemWcf roadmap = Named(Children({projects}), u"Roadmap.md");
  EXPECT_EQ(client_->FaultOf(contract::kGetChildren, ListRequest({projects, roadmap})),
            "'Roadmap.md' is a file, not a folder.");
  contract::GetChildrenRequest no_folder = ListRequest({});
  no_folder.idList.reset();
  EXPECT_EQ(client_->FaultOf(contract::kGetChildren, no_folder), "The request names no item.");
}

TEST_F(ServiceTest, StopsCleanlyOnSigterm) {
  Start(soap::SecurityMode::kNone);
  EXPECT_EQ(service_->Stop(), 0);
  EXPECT_NE(service_->Log().find("stopped by SIGTERM"), std::string::npos);
}

}  // namespace
}  // namespace service
