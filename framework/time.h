// CTime: a moment, as seconds since 1970-01-01 00:00 UTC, made from the clock or from a
// calendar time in the user's time zone.
#pragma once

#include "platform/clock.h"
#include "platform/types.h"

class CTime {
 public:
  CTime() = default;
  explicit CTime(__time64_t time) : time_(time) {}
  // The moment the local calendar time `local` names; raises COleException(E_INVALIDARG) for
  // one that is no time (a field out of range, a year outside 1601..30827).
  explicit CTime(const SYSTEMTIME& local);

  // The process clock's present.
  static CTime GetCurrentTime();

  __time64_t GetTime() const { return time_; }
  // This moment as a UTC FILETIME.
  FILETIME ToFileTime() const;

  friend bool operator==(const CTime&, const CTime&) = default;

 private:
  __time64_t time_ = 0;
};
