// WcfServer against the reference service with Negotiate, as the system runs by default: the
// caller signs in with its NTLM user, and nothing a call carries crosses the wire in plain text.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "server/wcf_server.h"
#include "server/wcf_server_test_util.h"
#include "service/sample/sample_workspace.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"
#include "soap/negotiate_test_util.h"
#include "soap/relay_test_util.h"

namespace RuvuvOdorazazavOD {
namespace {

// The namespace root as the shell hands it to the folder: the junction's ID alone.
IServer::OwnedIDList RootList() {
  const soap::Bytes bytes = *service::testing::AbsoluteList({}).Value;
  auto* list = static_cast<ITEMIDLIST*>(CoTaskMemAlloc(bytes.size()));
  std::memcpy(list, bytes.data(), bytes.size());
  return IServer::OwnedIDList(list);
}

std::string Utf16Bytes(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size());
}

TEST(WcfServerNegotiate, ACallIsSignedInAndSealedFromEndToEnd) {
  const service::testing::ScratchFolder scratch;
  ASSERT_TRUE(service::MakeSampleWorkspace(scratch.path() / "ws", false).ok());
  const std::string users = (scratch.path() / "users").string();
  std::ofstream(users) << "TESTDOM:alice:correct-horse-battery\n";
  setenv("NTLM_USER_FILE", users.c_str(), 1);  // the caller's own credential
  std::string failure;
  const auto service = service::testing::ServiceProcess::Start(
      scratch.path() / "ws", {"--ntlm-user-file", users}, &failure);
  ASSERT_NE(service, nullptr) << failure;
  const std::uint16_t port =
      static_cast<std::uint16_t>(std::stoi(service->url().substr(service->url().rfind(':') + 1)));
  soap::testing::RecordingRelay relay(port);
  const testing::ServiceAt service_at("net.tcp://127.0.0.1:" + std::to_string(relay.port()) +
                                          service::testing::ServiceProcess::kPath,
                                      /*secured=*/true);

  std::vector<ITEMDATA> children;
  const InvokeResult result = WcfServer().GetChildren(GUID{}, RootList(), 0x60, nullptr, children);
  ASSERT_EQ(result.hr, S_OK) << platform::Utf16ToUtf8(result.message) << service->Log();
  ASSERT_FALSE(children.empty());
  EXPECT_TRUE(service->WaitForLog("GetChildren", std::chrono::seconds(10)));
  EXPECT_NE(service->Log().find("user=TESTDOM\\alice"), std::string::npos) << service->Log();

  // The upgrade to Negotiate is the last thing either side sends in plain text: the action
  // and the ProcId header, and the names of the children, are sealed.
  const std::vector<std::uint8_t> sent = relay.upstream(), answered = relay.downstream();
  EXPECT_TRUE(soap::testing::Contains(sent, "application/negotiate"));
  EXPECT_FALSE(soap::testing::Contains(sent, "IShellDataSourceService/GetChildren"));
  EXPECT_FALSE(soap::testing::Contains(sent, "ProcId"));
  EXPECT_FALSE(soap::testing::Contains(answered, "GetChildrenResponse"));
  for (const ITEMDATA& child : children) {
    SCOPED_TRACE(platform::Utf16ToUtf8(child.Name));
    EXPECT_FALSE(soap::testing::Contains(answered, platform::Utf16ToUtf8(child.Name)));
    EXPECT_FALSE(soap::testing::Contains(answered, Utf16Bytes(child.Name)));
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
