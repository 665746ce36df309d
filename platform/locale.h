// The user's locale. This platform has one, English (United States): month before day, a
// 12-hour clock, "." before decimals and "," between thousands. The formatting of dates and
// numbers that OLE Automation and the property system share lives here.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/types.h"

using LCID = DWORD;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Comparison flags of string comparisons.
inline constexpr DWORD NORM_IGNORECASE = 0x1;

namespace platform {

// "3/7/2024".
std::u16string FormatShortDate(const SYSTEMTIME& time);
// "9:05 PM", or "9:05:03 PM" with seconds.
std::u16string FormatTime(const SYSTEMTIME& time, bool with_seconds);
// A number written in ASCII ("-1234567.25") with "," between each three digits of the run of
// digits it starts with ("-1,234,567.25"; "1E+20" stays).
std::u16string GroupThousands(std::string_view number);

}  // namespace platform
