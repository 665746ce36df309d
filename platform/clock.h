// Time: the C run-time's 64-bit seconds, FILETIME and SYSTEMTIME, all read from one process
// clock. The clock is the real time unless a test has taken it over with ScopedTestClock, so
// that rules of time (seconds of validity, lifetimes) are tested by moving it, never by sleeping.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/types.h"

// Seconds since 1970-01-01 00:00 UTC.
using __time64_t = std::int64_t;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 = January
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// The current time; also stored in *destTime unless it is null.
__time64_t _time64(__time64_t* destTime);

// timeEnd - timeStart in seconds.
double _difftime64(__time64_t timeEnd, __time64_t timeStart);

// The current time as UTC FILETIME and SYSTEMTIME.
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);

// Calendar form of a FILETIME, in the same time zone. FALSE (ERROR_INVALID_PARAMETER) for
// times beyond the signed 64-bit range.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);

// wDayOfWeek is ignored. FALSE (ERROR_INVALID_PARAMETER) for a field out of its range or a
// year outside 1601..30827.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);

namespace platform {

// FILETIME's unit.
using FileTimeDuration = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// The FILETIME of 1970-01-01 00:00 UTC, where the C library's seconds start.
inline constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

// A FILETIME's two halves as one count of ticks, and back. Times beyond the signed range are
// negative.
constexpr std::int64_t FileTimeTicks(const FILETIME& time) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                   time.dwLowDateTime);
}
constexpr FILETIME FileTimeFromTicks(std::int64_t ticks) {
  auto value = static_cast<std::uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// While it lives, the process clock stands still at a time the test sets and moves only when
// told. One at a time; it is process-wide, so every thread sees it.
class ScopedTestClock {
 public:
  // 2024-01-01 00:00:00 UTC, a time with no special meaning.
  static constexpr __time64_t kDefaultStart = 1'704'067'200;

  explicit ScopedTestClock(__time64_t start = kDefaultStart);
  ~ScopedTestClock();
  ScopedTestClock(const ScopedTestClock&) = delete;
  ScopedTestClock& operator=(const ScopedTestClock&) = delete;

  // Moves the clock to whole seconds since 1970, or by a duration (seconds and milliseconds
  // convert by themselves; negative moves back).
  void Set(__time64_t seconds);
  void Advance(FileTimeDuration by);
};

}  // namespace platform
