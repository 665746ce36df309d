// OLE Automation's operations on VARIANT values: dates (DATE) and their calendar form, changing
// a value's type, and comparing two values.
#pragma once

#include "platform/clock.h"
#include "platform/locale.h"
#include "platform/propsys.h"

// VarCmp's answers.
inline constexpr HRESULT VARCMP_LT = 0;
inline constexpr HRESULT VARCMP_EQ = 1;
inline constexpr HRESULT VARCMP_GT = 2;
inline constexpr HRESULT VARCMP_NULL = 3;

// VariantChangeType's flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x2;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// A DATE between 100-01-01 and 9999-12-31 to its calendar form, rounded to the second
// (wMilliseconds 0). FALSE outside that range. A negative DATE counts its days back from
// 1899-12-30 and its fraction forward from midnight (-1.25 is 1899-12-29 06:00).
INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);
// The reverse; wMilliseconds and wDayOfWeek are ignored. FALSE for a field out of its range or
// a year outside 100..9999.
INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime);

// Changes *pvarSrc to the kind `vt` into *pvargDest (which may be pvarSrc; it is cleared first
// when another). This platform changes a value to its own kind (a copy) and to VT_BSTR, as the
// user's locale writes it: numbers in full ("1234", "0.1", "1E+20"), a VT_BOOL as "-1" or "0"
// ("True" or "False" with VARIANT_ALPHABOOL or VARIANT_LOCALBOOL), a VT_DATE as "3/7/2024
// 9:05:03 PM" (the date alone at midnight, the time alone on day 0), VT_EMPTY as "".
// DISP_E_TYPEMISMATCH for VT_NULL, VT_ERROR, an interface or any other target kind,
// DISP_E_BADVARTYPE for a kind a VARIANT cannot hold; *pvargDest is then unchanged.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt);

// Compares two values: VARCMP_LT, VARCMP_EQ or VARCMP_GT, VARCMP_NULL when either is VT_NULL.
// Numbers of every kind (VT_BOOL is -1 or 0, VT_DATE its day count, VT_EMPTY 0) compare by
// value, exactly unless one is floating point. Strings compare by UTF-16 code unit, or by their
// upper case with NORM_IGNORECASE; VT_EMPTY is then "". A string is greater than any number.
// DISP_E_TYPEMISMATCH for values with no order (VT_ERROR, interfaces, references),
// DISP_E_BADVARTYPE for a kind a VARIANT cannot hold, E_INVALIDARG for a null pointer or a
// DECIMAL scaled beyond 28.
HRESULT VarCmp(const VARIANT* pvarLeft, const VARIANT* pvarRight, LCID lcid, ULONG dwFlags);

namespace platform {

// Between a UTC FILETIME and a DATE with the same moment, to the tick as far as a double holds
// it (a microsecond near today). False outside the range of the other.
bool FileTimeToVariantDate(const FILETIME& time, DATE& date);
bool VariantDateToFileTime(DATE date, FILETIME& time);

}  // namespace platform
