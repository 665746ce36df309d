#include "folder/path_window_map.h"

#include <gtest/gtest.h>

#include <chrono>

namespace RuvuvOdorazazavOD {
namespace {

using std::chrono::seconds;

const HWND kFirst = reinterpret_cast<HWND>(0x10);
const HWND kSecond = reinterpret_cast<HWND>(0x20);

TEST(PathWindowMap, PathsCompareExactlyAndTheLastWindowHolds) {
  PathWindowMap map;
  map.Remember(u"Z:\\ws\\docs", kFirst);
  map.Remember(u"Z:\\ws\\docs", kSecond);
  EXPECT_EQ(map.Find(u"Z:\\ws\\docs"), kSecond);
  EXPECT_FALSE(map.Find(u"Z:\\WS\\DOCS"));
  map.Forget(u"Z:\\ws\\docs");
  EXPECT_FALSE(map.Find(u"Z:\\ws\\docs"));
}

TEST(PathWindowMap, EntriesExpireTwoHoursAfterTheyWereWritten) {
  platform::ScopedTestClock clock;
  PathWindowMap map;
  map.Remember(u"Z:\\ws\\old", kFirst);
  clock.Advance(seconds(1));
  map.Remember(u"Z:\\ws\\young", kSecond);
  clock.Advance(seconds(7199));
  EXPECT_EQ(map.Find(u"Z:\\ws\\old"), kFirst) << "a lookup does not look at the age";
  map.ForgetExpired();
  EXPECT_FALSE(map.Find(u"Z:\\ws\\old"));
  EXPECT_EQ(map.Find(u"Z:\\ws\\young"), kSecond);
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
