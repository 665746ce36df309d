#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(Clock, TestClockStandsStillAndMovesWhenTold) {
  platform::ScopedTestClock clock;
  __time64_t start = 0;
  EXPECT_EQ(_time64(&start), platform::ScopedTestClock::kDefaultStart);
  clock.Advance(1999ms);
  EXPECT_LT(_difftime64(_time64(nullptr), start), 2.0);
  clock.Advance(1ms);
  EXPECT_EQ(_difftime64(_time64(nullptr), start), 2.0);
  clock.Advance(-3s);
  EXPECT_EQ(_difftime64(_time64(nullptr), start), -1.0);
}

TEST(Clock, RealTimeReturnsWhenTheTestClockEnds) {
  { platform::ScopedTestClock clock(0); }
  EXPECT_GE(_time64(nullptr), platform::ScopedTestClock::kDefaultStart);
}

TEST(Clock, FileTimeAndSystemTimeAgree) {
  // 2024-02-29 13:45:30.250 UTC, a Thursday.
  platform::ScopedTestClock clock(1'709'214'330);
  clock.Advance(250ms);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  SYSTEMTIME calendar{};
  ASSERT_TRUE(FileTimeToSystemTime(&now, &calendar));
  EXPECT_EQ(calendar.wYear, 2024);
  EXPECT_EQ(calendar.wMonth, 2);
  EXPECT_EQ(calendar.wDay, 29);
  EXPECT_EQ(calendar.wDayOfWeek, 4);
  EXPECT_EQ(calendar.wHour, 13);
  EXPECT_EQ(calendar.wMinute, 45);
  EXPECT_EQ(calendar.wSecond, 30);
  EXPECT_EQ(calendar.wMilliseconds, 250);

  FILETIME back{};
  ASSERT_TRUE(SystemTimeToFileTime(&calendar, &back));
  EXPECT_EQ(back.dwLowDateTime, now.dwLowDateTime);
  EXPECT_EQ(back.dwHighDateTime, now.dwHighDateTime);
}

TEST(Clock, FileTimeEpochAndInvalidCalendarDates) {
  FILETIME epoch{0, 0};
  SYSTEMTIME calendar{};
  ASSERT_TRUE(FileTimeToSystemTime(&epoch, &calendar));
  EXPECT_EQ(calendar.wYear, 1601);
  EXPECT_EQ(calendar.wDayOfWeek, 1);  // a Monday

  FILETIME beyond{0, 0x80000000};
  EXPECT_FALSE(FileTimeToSystemTime(&beyond, &calendar));

  FILETIME unused{};
  const SYSTEMTIME invalid[] = {
      {2023, 2, 0, 29, 0, 0, 0, 0},    // not a leap year
      {2024, 13, 0, 1, 0, 0, 0, 0},    // month
      {2024, 1, 0, 1, 24, 0, 0, 0},    // hour
      {2024, 1, 0, 1, 0, 0, 0, 1000},  // milliseconds
      {1600, 12, 0, 31, 0, 0, 0, 0},   // before the epoch
  };
  for (const SYSTEMTIME& row : invalid) EXPECT_FALSE(SystemTimeToFileTime(&row, &unused));
}

}  // namespace
