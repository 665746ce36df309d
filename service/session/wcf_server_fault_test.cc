// Every operation the client sends, against the reference service in a process of its own,
// with each socket call of the client failing in turn: the call ends with the failure of its
// step (an empty text where the channel could not be made, opened or closed, the system's
// text for a failed call), never a crash or a hang, and the next call is answered as before.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/message_table.h"
#include "platform/testing/fault_walk.h"
#include "server/client_calls_test_util.h"
#include "service/testing/unsecured_sample_service.h"

namespace RuvuvOdorazazavOD {
namespace {

using platform::fault::Layer;

constexpr GUID kDataSource = {
    0x0f9ed8b2, 0xec5d, 0x488e, {0x82, 0x93, 0x63, 0x7b, 0x2c, 0x6d, 0x66, 0xbe}};

using WcfServerFaultTest = testing::UnsecuredSampleServiceTest;

TEST_F(WcfServerFaultTest, EveryOperationSurvivesEachFailedSocketCall) {
  const IServer::OwnedIDList folder = testing::ListOf({});
  IServer::OwnedIDLists children;
  children.push_back(testing::IdList(u"a.txt"));

  const struct Fault {
    const char* name;
    int error;
  } faults[] = {{"reset", ECONNRESET}, {"refused", ECONNREFUSED}, {"no memory", ENOMEM}};
  for (const testing::ClientCall& call :
       testing::EveryClientCall(server_, kDataSource, folder, children)) {
    // What the service answers the call with when nothing fails: a result or its fault.
    const InvokeResult answer = call.call();
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(call.operation) + ", a socket call " + fault.name);
      const std::size_t injected = platform::testing::WalkFaults(
          Layer::kSocket, fault.error, [] {}, call.call,
          [&](const InvokeResult& result) {
            EXPECT_LT(result.hr, 0);
            if (result.hr == answer.hr) return true;  // the fault hit the service's answer
            EXPECT_TRUE(result.message.empty() ||
                        result.message == platform::FailureText(result.hr))
                << platform::FailureName(result.hr);
            return true;
          },
          [&](const InvokeResult& result) {
            EXPECT_EQ(result.hr, answer.hr);
            EXPECT_EQ(result.message, answer.message);
          });
      EXPECT_GT(injected, 0u);
      std::printf("%s, a socket call %s: %zu faults injected and survived\n", call.operation,
                  fault.name, injected);
    }
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
