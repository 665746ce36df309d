// WcfServer without a service to answer: what it refuses before any call, and its instance.
#include "server/wcf_server.h"

#include <gtest/gtest.h>

#include <functional>

#include "server/server_instance.h"
#include "server/wcf_server_test_util.h"
#include "soap/listener.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::IdList;

TEST(WcfServer, ArgumentsThatCannotBeSentFailWithoutACall) {
  soap::ListenerSettings settings;
  settings.security = soap::SecurityMode::kNone;
  std::unique_ptr<soap::Listener> listener;
  ASSERT_EQ(soap::Listener::Start(
                settings, [] { return soap::MessageHandler(); }, &listener),
            S_OK);
  const testing::ServiceAt service(
      "net.tcp://127.0.0.1:" + std::to_string(listener->port()) + "/Tarn", /*secured=*/false);
  const WcfServer server;
  const IServer::OwnedIDList folder = IdList(u"f");
  IServer::OwnedIDLists with_null;
  with_null.push_back(IdList(u"a"));
  with_null.push_back(nullptr);
  std::u16string text;
  std::vector<ITEMDATA> children;
  std::unique_ptr<ITEMDATA> changed;
  std::vector<IServer::GetPropertiesResult> values;
  bool handled = false;
  DWORD effect = 0;
  const IServer::DragEventArgs drag(0, 0, 0, 0, nullptr);
  const struct Row {
    const char* name;
    std::function<InvokeResult()> call;
  } rows[] = {
      {"a command in the wrong case",
       [&] { return server.OnCommand(u"Delete", GUID{}, folder, {}, nullptr, handled); }},
      {"no folder", [&] { return server.GetChildren(GUID{}, nullptr, 0, nullptr, children); }},
      {"a missing child",
       [&] { return server.OnCommand(u"DELETE", GUID{}, folder, with_null, nullptr, handled); }},
      {"no name", [&] { return server.OnChangeName(GUID{}, folder, nullptr, nullptr, changed); }},
      {"no folder for the values",
       [&] { return server.GetColumnValues(GUID{}, nullptr, {}, {}, values); }},
      {"no drop target",
       [&] { return server.DragEnter(GUID{}, folder.get(), nullptr, drag, effect); }},
      {"no item", [&] { return server.GetToolTip(GUID{}, nullptr, text); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const InvokeResult result = row.call();
    EXPECT_EQ(result.hr, E_INVALIDARG);
    EXPECT_EQ(result.message, u"");
  }
  EXPECT_EQ(listener->sessions_started(), 0u);
}

TEST(WcfServer, InitializeMakesANewInstanceTheServer) {
  WcfServer::Initialize();
  const IServer* first = ServerInstance.get();
  EXPECT_NE(dynamic_cast<const WcfServer*>(first), nullptr);
  WcfServer::Initialize();
  EXPECT_NE(dynamic_cast<const WcfServer*>(ServerInstance.get()), nullptr);
  ServerInstance.reset();  // no call is running: nothing reaches a service
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
