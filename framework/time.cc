#include "framework/time.h"

#include "framework/exceptions.h"
#include "platform/errors.h"
#include "platform/time_zone.h"

namespace {

// FILETIME's 100-nanosecond intervals from 1601 to 1970.
constexpr std::int64_t kUnixEpochInFileTime = 116'444'736'000'000'000;
constexpr std::int64_t kFileTimePerSecond = 10'000'000;

}  // namespace

CTime::CTime(const SYSTEMTIME& local) {
  SYSTEMTIME universal{};
  FILETIME utc{};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) ||
      !SystemTimeToFileTime(&universal, &utc)) {
    AfxThrowOleException(E_INVALIDARG);
  }
  const std::int64_t intervals =
      static_cast<std::int64_t>(std::uint64_t{utc.dwHighDateTime} << 32 | utc.dwLowDateTime);
  time_ = (intervals - kUnixEpochInFileTime) / kFileTimePerSecond;
}

CTime CTime::GetCurrentTime() {
  return CTime(_time64(nullptr));
}

FILETIME CTime::ToFileTime() const {
  const auto intervals =
      static_cast<std::uint64_t>(time_ * kFileTimePerSecond + kUnixEpochInFileTime);
  return FILETIME{static_cast<DWORD>(intervals), static_cast<DWORD>(intervals >> 32)};
}
