/*
 * Gives the time in several forms from one source and converts between FILETIME and SYSTEMTIME.
 * The functions that tell the current time go through NowTicks, which reads the system clock or,
 * while a ScopedTestClock lives, an atomic tick count that only the test moves. The conversions
 * never read the clock; they split ticks into days since 1601 and the rest of the day, or add them
 * up again.
 */
#include "platform/clock.h"

#include <atomic>

#include "platform/errors.h"

namespace {

using platform::FileTimeDuration;
using platform::FileTimeFromTicks;
using platform::FileTimeTicks;
using platform::kUnixEpochTicks;
using namespace std::chrono;

// FILETIME counts from 1601-01-01, the C run-time from 1970-01-01.
constexpr std::int64_t kTicksPerSecond = FileTimeDuration::period::den;
constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86'400;
constexpr sys_days kFileTimeEpoch = sys_days{year{1601} / January / 1};

std::atomic<bool> test_clock_active{false};
std::atomic<std::int64_t> test_clock_ticks{0};

// The process clock, in FILETIME ticks.
std::int64_t NowTicks() {
  if (test_clock_active.load()) return test_clock_ticks.load();
  auto since_unix = duration_cast<FileTimeDuration>(system_clock::now().time_since_epoch());
  return since_unix.count() + kUnixEpochTicks;
}

// Rounds down where plain division rounds toward zero, so times before 1970 keep whole seconds in
// order: -15,000,000 ticks divide to -1 with remainder -5,000,000, giving -2.
__time64_t FloorSeconds(std::int64_t ticks_since_unix) {
  __time64_t seconds = ticks_since_unix / kTicksPerSecond;
  return ticks_since_unix % kTicksPerSecond < 0 ? seconds - 1 : seconds;
}

}  // namespace

__time64_t _time64(__time64_t* destTime) {
  __time64_t now = FloorSeconds(NowTicks() - kUnixEpochTicks);
  if (destTime != nullptr) *destTime = now;
  return now;
}

double _difftime64(__time64_t timeEnd, __time64_t timeStart) {
  return static_cast<double>(timeEnd - timeStart);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  *lpSystemTimeAsFileTime = FileTimeFromTicks(NowTicks());
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  FILETIME now = FileTimeFromTicks(NowTicks());
  FileTimeToSystemTime(&now, lpSystemTime);
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  // Refusing negative ticks also keeps the quotient and remainder below from going negative, as
  // the split into day and time of day needs.
  if (lpFileTime == nullptr || lpSystemTime == nullptr || FileTimeTicks(*lpFileTime) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t ticks = FileTimeTicks(*lpFileTime);
  sys_days day = kFileTimeEpoch + days{ticks / kTicksPerDay};
  year_month_day date{day};
  hh_mm_ss time{FileTimeDuration{ticks % kTicksPerDay}};
  *lpSystemTime = SYSTEMTIME{
      static_cast<WORD>(static_cast<int>(date.year())),
      static_cast<WORD>(static_cast<unsigned>(date.month())),
      static_cast<WORD>(weekday{day}.c_encoding()),
      static_cast<WORD>(static_cast<unsigned>(date.day())),
      static_cast<WORD>(time.hours().count()),
      static_cast<WORD>(time.minutes().count()),
      static_cast<WORD>(time.seconds().count()),
      static_cast<WORD>(duration_cast<milliseconds>(time.subseconds()).count()),
  };
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  if (lpSystemTime == nullptr || lpFileTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SYSTEMTIME& t = *lpSystemTime;
  year_month_day date{year{t.wYear}, month{t.wMonth}, day{t.wDay}};
  // date.ok() catches days the month lacks, such as 30 February. 30827 is the last year that fits
  // whole into signed 64-bit ticks.
  if (t.wYear < 1601 || t.wYear > 30827 || !date.ok() || t.wHour > 23 || t.wMinute > 59 ||
      t.wSecond > 59 || t.wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FileTimeDuration since_epoch = sys_days{date} - kFileTimeEpoch;
  since_epoch +=
      hours{t.wHour} + minutes{t.wMinute} + seconds{t.wSecond} + milliseconds{t.wMilliseconds};
  *lpFileTime = FileTimeFromTicks(since_epoch.count());
  return TRUE;
}

namespace platform {

ScopedTestClock::ScopedTestClock(__time64_t start) {
  // The time is stored before the clock is switched on, so no thread can read the test clock with
  // an old value.
  Set(start);
  test_clock_active.store(true);
}

ScopedTestClock::~ScopedTestClock() {
  test_clock_active.store(false);
}

void ScopedTestClock::Set(__time64_t seconds) {
  test_clock_ticks.store(seconds * kTicksPerSecond + kUnixEpochTicks);
}

// One atomic addition, so advances made by several threads at once all count.
void ScopedTestClock::Advance(FileTimeDuration by) {
  test_clock_ticks.fetch_add(by.count());
}

}  // namespace platform
