#include "platform/foreground.h"

#include <gtest/gtest.h>

namespace {

TEST(Foreground, GrantsAreRecordedInOrder) {
  platform::ResetForegroundGrants();
  EXPECT_TRUE(AllowSetForegroundWindow(ASFW_ANY));
  EXPECT_TRUE(AllowSetForegroundWindow(42));
  EXPECT_EQ(platform::ForegroundGrants(), (std::vector<DWORD>{0xFFFFFFFF, 42}));
  platform::ResetForegroundGrants();
  EXPECT_TRUE(platform::ForegroundGrants().empty());
}

}  // namespace
