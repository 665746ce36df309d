// The sample workspace served without transport security by a service process of the test's
// own, with this process's calls sent to it: the setup of the tests of WcfServer that need no
// sign-in. Header only, for tests that link the system's client as well.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "server/wcf_server.h"
#include "server/wcf_server_test_util.h"
#include "service/sample/sample_workspace.h"
#include "service/testing/service_process.h"

namespace RuvuvOdorazazavOD::testing {

class UnsecuredSampleServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service::MakeSampleWorkspace(workspace_.path() / "ws", false).ok());
    std::string failure;
    service_ = service::testing::ServiceProcess::Start(workspace_.path() / "ws",
                                                       {"--security", "none"}, &failure);
    ASSERT_TRUE(service_) << failure;
    service_at_.emplace(service_->url(), /*secured=*/false);
  }

  service::testing::ScratchFolder workspace_;
  std::unique_ptr<service::testing::ServiceProcess> service_;
  std::optional<ServiceAt> service_at_;
  const WcfServer server_;
};

}  // namespace RuvuvOdorazazavOD::testing
