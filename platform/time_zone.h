// Local time: the user's time zone, read from the system's time-zone database through the C
// library, so that the TZ environment variable chooses it as it does for every program here.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/types.h"

// A time zone's rules as Windows describes them. Only its size and layout are this platform's:
// the conversions below take the current zone (null) only.
struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes, UTC = local time + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

// Between UTC and local time with the offset in force now, whatever the time converted (as
// Windows does: a summer date read in winter is an hour off). FALSE (ERROR_INVALID_PARAMETER)
// when the result would fall outside the FILETIME range.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);

// Between UTC and local time with the offset in force at the time converted (daylight saving
// or not). lpTimeZoneInformation must be null, the current zone: any other zone fails with
// ERROR_NOT_SUPPORTED. An invalid time fails with ERROR_INVALID_PARAMETER.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime);
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpLocalTime, LPSYSTEMTIME lpUniversalTime);

namespace platform {

// While it lives, the process's local time zone is `zone`, a TZ value ("Europe/Berlin",
// "XST-2"); the one before comes back when it ends. For tests: TZ is process-wide.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_zone_;
  std::string saved_;
};

}  // namespace platform
