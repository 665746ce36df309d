#include "server/service_endpoint.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <utility>

#include "platform/testing/fault_walk.h"
#include "server/transport_test_util.h"

namespace RuvuvOdorazazavOD {
namespace {

constexpr char16_t kEndpoint[] = u"ShellServiceEndpoint";

class ServiceEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetServiceEndpointCache(); }
  void TearDown() override { testing::ResetServiceEndpointCache(); }

  testing::ScratchRegistry registry_;
};

TEST_F(ServiceEndpointTest, WithoutAValueEachCallReadsTheRegistryAgain) {
  EXPECT_EQ(ResolveServiceEndpoint(), kDefaultServiceEndpoint);
  EXPECT_EQ(ResolveServiceEndpoint(), kDefaultServiceEndpoint);
  registry_.SetString(kEndpoint, u"net.tcp://other:1/a");
  EXPECT_EQ(ResolveServiceEndpoint(), u"net.tcp://other:1/a");
  // Once read, the value is kept for the life of the process.
  registry_.SetString(kEndpoint, u"net.tcp://third:2/b");
  EXPECT_EQ(ResolveServiceEndpoint(), u"net.tcp://other:1/a");
}

TEST_F(ServiceEndpointTest, AnUnusableValueMeansTheDefault) {
  struct Row {
    const char* name;
    std::u16string value;
    bool usable;
  } rows[] = {
      {"empty", u"", false},
      {"259 characters", u"net.tcp://h/" + std::u16string(247, u'a'), true},
      {"260 characters", u"net.tcp://h/" + std::u16string(248, u'a'), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ResetServiceEndpointCache();
    registry_.SetString(kEndpoint, row.value);
    EXPECT_EQ(ResolveServiceEndpoint(), row.usable ? row.value : kDefaultServiceEndpoint);
  }
  testing::ResetServiceEndpointCache();
  registry_.SetDword(kEndpoint, 1);
  EXPECT_EQ(ResolveServiceEndpoint(), kDefaultServiceEndpoint);
}

TEST_F(ServiceEndpointTest, OnlyNoneTurnsSecurityOff) {
  EXPECT_EQ(ResolveServiceSecurity(), soap::SecurityMode::kNegotiate);
  registry_.SetString(u"ShellServiceSecurity", u"Negotiate");
  EXPECT_EQ(ResolveServiceSecurity(), soap::SecurityMode::kNegotiate);
  registry_.SetString(u"ShellServiceSecurity", u"None");
  EXPECT_EQ(ResolveServiceSecurity(), soap::SecurityMode::kNone);
}

TEST_F(ServiceEndpointTest, TheSecurityReadWithAKeptEndpointIsKeptWithIt) {
  registry_.SetString(u"ShellServiceSecurity", u"None");
  EXPECT_EQ(ResolveServiceSecurity(), soap::SecurityMode::kNone);
  registry_.SetString(kEndpoint, u"net.tcp://h:1/a");
  ResolveServiceEndpoint();
  registry_.SetString(u"ShellServiceSecurity", u"Negotiate");
  EXPECT_EQ(ResolveServiceSecurity(), soap::SecurityMode::kNone);
}

// Each read of the registry's file failing in turn: the call goes to the default address or to
// the configured one, and the next call goes to the configured one with its security, which a
// failed read of the security value did not decide for the life of the process.
TEST_F(ServiceEndpointTest, AReadThatFailsIsNotKept) {
  registry_.SetString(kEndpoint, u"net.tcp://h:1/a");
  registry_.SetString(u"ShellServiceSecurity", u"None");
  const auto resolve = [] {
    std::u16string endpoint = ResolveServiceEndpoint();
    return std::pair(std::move(endpoint), ResolveServiceSecurity());
  };
  const std::size_t injected = platform::testing::WalkFaults(
      platform::fault::Layer::kFile, EIO, [] { testing::ResetServiceEndpointCache(); }, resolve,
      [](const auto& resolved) {
        EXPECT_TRUE(resolved.first == u"net.tcp://h:1/a" ||
                    resolved.first == kDefaultServiceEndpoint);
        return true;
      },
      [](const auto& resolved) {
        EXPECT_EQ(resolved.first, u"net.tcp://h:1/a");
        EXPECT_EQ(resolved.second, soap::SecurityMode::kNone);
      });
  EXPECT_EQ(injected, 6u);  // each value's file opened, read, and read to its end
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
