#include "platform/time_zone.h"

#include <cstdlib>
#include <ctime>

#include "platform/errors.h"

namespace {

using platform::FileTimeFromTicks;
using platform::FileTimeTicks;
using platform::kUnixEpochTicks;

constexpr std::int64_t kTicksPerSecond = platform::FileTimeDuration::period::den;

// The local zone's offset from UTC at the moment `ticks` (UTC), in ticks. TZ is read again
// each time, so that a change of it counts from the next call.
std::int64_t OffsetAt(std::int64_t ticks) {
  std::int64_t since_unix = ticks - kUnixEpochTicks;
  std::time_t seconds = since_unix / kTicksPerSecond - (since_unix % kTicksPerSecond < 0);
  tzset();
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<std::int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

std::int64_t OffsetNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return OffsetAt(FileTimeTicks(now));
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL ShiftFileTime(const FILETIME* from, LPFILETIME to, std::int64_t offset) {
  if (from == nullptr || to == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::int64_t ticks = FileTimeTicks(*from);
  std::int64_t shifted;
  if (ticks < 0 || __builtin_add_overflow(ticks, offset, &shifted) || shifted < 0)
    return Fail(ERROR_INVALID_PARAMETER);
  *to = FileTimeFromTicks(shifted);
  return TRUE;
}

// `from` shifted by the offset that `offset_of` finds for its ticks, through FILETIME.
template <typename OffsetOf>
BOOL ShiftSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* from, LPSYSTEMTIME to,
                     OffsetOf offset_of) {
  if (zone != nullptr) return Fail(ERROR_NOT_SUPPORTED);
  if (to == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  FILETIME time{};
  if (!SystemTimeToFileTime(from, &time)) return FALSE;
  FILETIME shifted{};
  if (!ShiftFileTime(&time, &shifted, offset_of(FileTimeTicks(time)))) return FALSE;
  return FileTimeToSystemTime(&shifted, to);
}

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  return ShiftFileTime(lpFileTime, lpLocalFileTime, OffsetNow());
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  return ShiftFileTime(lpLocalFileTime, lpFileTime, -OffsetNow());
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime) {
  return ShiftSystemTime(lpTimeZoneInformation, lpUniversalTime, lpLocalTime, OffsetAt);
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpLocalTime, LPSYSTEMTIME lpUniversalTime) {
  // The offset of the UTC time that the local time names: found from a first guess, the offset
  // at the local time read as UTC, which differs only within hours of a change of offset.
  return ShiftSystemTime(lpTimeZoneInformation, lpLocalTime, lpUniversalTime,
                         [](std::int64_t local) { return -OffsetAt(local - OffsetAt(local)); });
}

namespace platform {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  const char* current = std::getenv("TZ");
  had_zone_ = current != nullptr;
  if (had_zone_) saved_ = current;
  setenv("TZ", zone, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (had_zone_)
    setenv("TZ", saved_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace platform
