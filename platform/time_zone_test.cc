#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace {

ULONGLONG Ticks(FILETIME time) {
  return ULONGLONG{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

TEST(TimeZone, FileTimesShiftByTheOffsetInForceNow) {
  platform::ScopedTimeZone zone("XST-2");  // two hours east of UTC, no daylight saving
  const FILETIME utc{0, 0x01D00000};
  FILETIME local{}, back{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(Ticks(local) - Ticks(utc), 2 * 3600 * 10'000'000ULL);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(Ticks(back), Ticks(utc));
}

TEST(TimeZone, CalendarTimesShiftByTheOffsetAtThatTime) {
  platform::ScopedTimeZone zone("Europe/Berlin");
  const struct {
    const char* name;
    SYSTEMTIME utc;
    WORD local_hour;
  } rows[] = {
      {"winter, one hour east", {2024, 1, 1, 15, 12, 0, 0, 0}, 13},
      {"summer, two hours east", {2024, 7, 1, 1, 12, 0, 0, 0}, 14},
      {"an hour before the change to summer", {2024, 3, 0, 31, 0, 30, 0, 0}, 1},
      {"just after it", {2024, 3, 0, 31, 1, 30, 0, 0}, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SYSTEMTIME local{}, back{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &row.utc, &local));
    EXPECT_EQ(local.wHour, row.local_hour);
    EXPECT_EQ(local.wMinute, row.utc.wMinute);
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &back));
    EXPECT_EQ(back.wHour, row.utc.wHour);
    EXPECT_EQ(back.wDay, row.utc.wDay);
  }
}

TEST(TimeZone, OtherZonesAndInvalidTimesFail) {
  const SYSTEMTIME valid{2024, 1, 1, 15, 12, 0, 0, 0};
  const SYSTEMTIME invalid{2024, 2, 4, 30, 12, 0, 0, 0};
  TIME_ZONE_INFORMATION other{};
  SYSTEMTIME out{};
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&other, &valid, &out));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &invalid, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(TzSpecificLocalTimeToSystemTime(nullptr, &valid, nullptr));
}

}  // namespace
