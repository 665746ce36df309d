// WcfServer without a service to answer: what it refuses before any call, and its instance.
#include "server/wcf_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "server/server_instance.h"
#include "server/wcf_server_test_util.h"
#include "soap/listener.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::IdList;

// A service on a loopback port that counts its sessions and answers nothing, where this
// process's calls go while the object lives.
class SilentService {
 public:
  SilentService() {
    soap::ListenerSettings settings;
    settings.security = soap::SecurityMode::kNone;
    EXPECT_EQ(soap::Listener::Start(
                  settings, [] { return soap::MessageHandler(); }, &listener_),
              S_OK);
    if (listener_) {
      address_.emplace("net.tcp://127.0.0.1:" + std::to_string(listener_->port()) + "/Tarn",
                       /*secured=*/false);
    }
  }

  // The sessions that ever began, counted once the listener has stopped.
  std::size_t SessionsStarted() {
    if (!listener_) return 0;
    listener_->Stop();
    return listener_->sessions_started();
  }

 private:
  std::unique_ptr<soap::Listener> listener_;
  std::optional<testing::ServiceAt> address_;
};

TEST(WcfServer, ArgumentsThatCannotBeSentFailWithoutACall) {
  SilentService service;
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
  EXPECT_EQ(service.SessionsStarted(), 0u);
}

TEST(WcfServer, InitializeMakesANewInstanceTheServerAndDestroyingOneContactsNothing) {
  SilentService service;
  ServerInstance.reset();
  WcfServer::Initialize();
  EXPECT_NE(dynamic_cast<const WcfServer*>(ServerInstance.get()), nullptr);
  WcfServer::Initialize();  // destroys the first
  EXPECT_NE(dynamic_cast<const WcfServer*>(ServerInstance.get()), nullptr);
  ServerInstance.reset();
  EXPECT_EQ(service.SessionsStarted(), 0u);
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
