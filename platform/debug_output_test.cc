#include "platform/debug_output.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(DebugOutput, ListenerCollectsMessagesWhileItLives) {
  OutputDebugStringW(u"before\n");
  std::vector<std::u16string> seen;
  {
    platform::DebugOutputListener listener;
    OutputDebugStringW(u"first\n");
    OutputDebugStringW(nullptr);
    std::thread([] { OutputDebugStringW(u"from another thread\n"); }).join();
    seen = listener.Messages();
  }
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"first\n", u"from another thread\n"}));
}

TEST(DebugOutput, EveryListenerHearsEveryMessage) {
  platform::DebugOutputListener outer;
  {
    platform::DebugOutputListener inner;
    OutputDebugStringW(u"both\n");
    EXPECT_EQ(inner.Messages().size(), 1u);
  }
  OutputDebugStringW(u"outer only\n");
  EXPECT_EQ(outer.Messages(), (std::vector<std::u16string>{u"both\n", u"outer only\n"}));
  outer.Clear();
  EXPECT_TRUE(outer.Messages().empty());
}

}  // namespace
