// The service under a crowd of clients that hold connections and do nothing with them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "service/sample/sample_workspace.h"
#include "service/testing/crowd.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"

namespace service {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using testing::Crowd;
using testing::ScratchFolder;
using testing::ServiceClient;
using testing::ServiceProcess;

// The threads a process runs, from its status file.
int ThreadsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

TEST(ServiceUnderACrowd, APingIsAnsweredWhileIdleSlowAndHalfSignedInClientsHoldOn) {
  ScratchFolder workspace;
  ScratchFolder scratch;
  ASSERT_TRUE(MakeSampleWorkspace(workspace.path() / "ws", false).ok());
  const std::filesystem::path users = scratch.path() / "users";
  std::ofstream(users) << "TESTDOM:alice:correct-horse-battery\n";
  setenv("NTLM_USER_FILE", users.c_str(), 1);  // the clients' credential
  ASSERT_TRUE(testing::RaiseDescriptorLimit(4096)) << "the crowd needs 4096 descriptors";
  std::string failure;
  constexpr int kWorkers = 16;
  std::unique_ptr<ServiceProcess> service = ServiceProcess::Start(
      workspace.path() / "ws",
      {"--ntlm-user-file", users.string(), "--max-concurrent-calls", std::to_string(kWorkers)},
      &failure);
  ASSERT_TRUE(service) << failure;

  std::unique_ptr<Crowd> crowd =
      Crowd::Gather(service->url(), soap::SecurityMode::kNegotiate, Crowd::Size{}, &failure);
  ASSERT_TRUE(crowd) << failure;
  ASSERT_EQ(crowd->connections(), 1200u);

  contract::NoResult none;
  EXPECT_EQ(ServiceClient(service->url(), soap::SecurityMode::kNegotiate)
                .Call(contract::kPing, {}, &none),
            S_OK);
  // Holding a connection takes no thread: besides its workers the service runs its main thread,
  // its loop and the few that other parts keep (change announcements, say), not 1,200.
  EXPECT_LE(ThreadsOf(service->pid()), kWorkers + 8);
  crowd.reset();
  EXPECT_EQ(service->Stop(), 0) << service->Log();
}

}  // namespace
}  // namespace service
