#include "server/forwarding.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foreground.h"
#include "server/server_instance.h"
#include "server/testing/recording_server.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::RecordingServer;
using testing::ScopedRecordingServer;

constexpr GUID kDataSource{0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 5}};

class ForwardingTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetForegroundGrants(); }

  ScopedRecordingServer server_;
};

TEST_F(ForwardingTest, EachCallReachesItsOperationAndFiveGrantTheForeground) {
  const IServer::OwnedIDList list;
  const IServer::OwnedIDLists lists;
  const IServer::DragEventArgs drag(1, 2, 3, 4, nullptr);
  std::u16string text;
  std::vector<ITEMDATA> items;
  std::unique_ptr<ITEMDATA> changed;
  bool flag = false;
  int order = 0;
  DWORD effect = 0;
  IServer::GetMenuItemsResult menu;
  IServer::OnExecuteMenuItemResult command_result;
  IServer::GetThumbnailResult thumbnail;
  std::vector<IServer::GetShellColumnsResult> columns;
  std::vector<IServer::GetPropertiesResult> values;
  IServer::ShellDataObject data;
  FILEDESCRIPTORW descriptor{};
  ITEMDATA item = DefaultItemData();
  std::vector<std::u16string> words;

  struct Row {
    const char* operation;
    bool grants_foreground;
    std::function<InvokeResult()> call;
  };
  const GUID& id = kDataSource;
  const Row rows[] = {
      {"GetWorkspaceLocation", false, [&] { return Server::GetWorkspaceLocation(id, list, text); }},
      {"GetChildren", true, [&] { return Server::GetChildren(id, list, 0, nullptr, items); }},
      {"OnNewItemPidls", false, [&] { return Server::OnNewItemPidls(id, lists); }},
      {"CompareTo", false, [&] { return Server::CompareTo(id, list, list, 0, order); }},
      {"OnChangeName", true,
       [&] { return Server::OnChangeName(id, list, nullptr, u"new", changed); }},
      {"OnDelete", true,
       [&] { return Server::OnCommand(u"DELETE", id, list, lists, nullptr, flag); }},
      {"GetMenuItems", false,
       [&] { return Server::GetMenuItems(id, list, lists, 0, 0, 10, menu); }},
      {"OnExecuteMenuItem", true,
       [&] { return Server::OnExecuteMenuItem(id, list, {}, lists, nullptr, {}, command_result); }},
      {"HasThumbnailProvider", false, [&] { return Server::HasThumbnailProvider(id, flag); }},
      {"GetThumbnail", false, [&] { return Server::GetThumbnail(id, list, 96, thumbnail); }},
      {"GetShellColumns", false, [&] { return Server::GetShellColumns(id, columns); }},
      {"GetColumnValues", false,
       [&] { return Server::GetColumnValues(id, nullptr, {}, {}, values); }},
      {"DragEnter", false, [&] { return Server::DragEnter(id, nullptr, nullptr, drag, effect); }},
      {"DragOver", false, [&] { return Server::DragOver(id, nullptr, nullptr, drag, effect); }},
      {"DragDrop", false, [&] { return Server::DragDrop(id, nullptr, nullptr, drag); }},
      {"InitDataObject", false, [&] { return Server::InitDataObject(id, list, lists, data); }},
      {"GetStream", false, [&] { return Server::GetStream(id, list); }},
      {"GetFileDescriptor", false, [&] { return Server::GetFileDescriptor(id, list, descriptor); }},
      {"OnExternalDrop", false, [&] { return Server::OnExternalDrop(id, nullptr, false, data); }},
      {"GetChildFromDisplayName", true,
       [&] { return Server::GetChildFromDisplayName(id, list, u"a", false, nullptr, item); }},
      {"PrepareToOpenFile", false, [&] { return Server::PrepareToOpenFile(id, nullptr, u"a"); }},
      {"PrepareToSaveFile", false,
       [&] { return Server::PrepareToSaveFile(id, nullptr, u"a", nullptr, flag); }},
      {"GetOpenDialogWordList", false, [&] { return Server::GetOpenDialogWordList(id, words); }},
      {"GetSaveDialogWordList", false, [&] { return Server::GetSaveDialogWordList(id, words); }},
      {"GetLocalizedNSEString", false, [&] { return Server::GetLocalizedNSEString(1, text); }},
      {"GetToolTip", false, [&] { return Server::GetToolTip(id, list, text); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    platform::ResetForegroundGrants();
    const std::size_t calls_before = server_->calls().size();
    EXPECT_EQ(row.call().hr, S_OK);
    const std::vector<RecordingServer::Call> calls = server_->calls();
    ASSERT_EQ(calls.size(), calls_before + 1);
    EXPECT_EQ(calls.back().operation, row.operation);
    EXPECT_EQ(platform::ForegroundGrants(),
              row.grants_foreground ? std::vector<DWORD>{ASFW_ANY} : std::vector<DWORD>{});
  }
}

TEST_F(ForwardingTest, CommandNamesOutsideTheFiveFailWithoutACall) {
  const IServer::OwnedIDLists none;
  bool handled = true;
  for (const char16_t* name : {u"Delete", u"delete", u"OPEN", u""}) {
    EXPECT_EQ(Server::OnCommand(name, kDataSource, nullptr, none, nullptr, handled).hr,
              MakeHresult(0x80070057));
  }
  EXPECT_TRUE(server_->calls().empty());
  EXPECT_TRUE(handled);
}

TEST_F(ForwardingTest, FailuresComeBackWithTheirTextAndLeaveOutputs) {
  server_->Fail("GetShellColumns", InvokeResult(E_FAIL, u"offline"));
  server_->answers().columns.resize(3);
  std::vector<IServer::GetShellColumnsResult> columns(1);
  const InvokeResult result = Server::GetShellColumns(kDataSource, columns);
  EXPECT_EQ(result.hr, E_FAIL);
  EXPECT_EQ(result.message, u"offline");
  EXPECT_EQ(columns.size(), 1u);
}

TEST(Forwarding, WithoutAnInstanceCallsFailUnexpected) {
  ServerInstance.reset();
  bool has = true;
  EXPECT_EQ(Server::HasThumbnailProvider(kDataSource, has).hr, E_UNEXPECTED);
  EXPECT_TRUE(has);
}

// An instance that reports whether a newer one already existed when it was destroyed.
class Witness : public RecordingServer {
 public:
  explicit Witness(bool* replaced_after) : replaced_after_(replaced_after) {}
  ~Witness() override { *replaced_after_ = ServerInstance.get() != this && ServerInstance; }

 private:
  bool* replaced_after_;
};

TEST(Forwarding, InitializeDestroysTheOldInstanceFirst) {
  bool replaced_after = true;
  Server::Initialize(std::make_unique<Witness>(&replaced_after));
  Server::Initialize(std::make_unique<RecordingServer>());
  EXPECT_FALSE(replaced_after);
  ServerInstance.reset();
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
