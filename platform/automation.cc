/*
 * Implements the Automation calls on DATE and VARIANT values, staying in integers where a double
 * would lose digits. Dates pass through Split and Join, which hold the sign rule for days before
 * the epoch, and through the chrono calendar. Changing a value to text first builds the whole
 * string by kind and only then touches the destination. Comparing turns each number into a sign, a
 * 128-bit magnitude and a decimal scale, and falls back to doubles once either side is floating
 * point.
 */
#include "platform/automation.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/text.h"

namespace {

// Wide enough for a DECIMAL's 96 bits multiplied by ten.
__extension__ typedef unsigned __int128 Uint128;

using namespace std::chrono;
using platform::FileTimeDuration;

constexpr sys_days kDateEpoch = sys_days{year{1899} / December / 30};
constexpr sys_days kFileTimeEpoch = sys_days{year{1601} / January / 1};
// A FILETIME tick is 100 nanoseconds, so this is 864,000,000,000.
constexpr std::int64_t kTicksPerDay = FileTimeDuration{days{1}}.count();
constexpr double kSecondsPerDay = 86'400;
// 100-01-01 and the end of 9999-12-31.
constexpr double kEarliestDate = -657'434;
constexpr double kLatestDate = 2'958'466;

// A DATE as whole days from its epoch and the time of day as a fraction of one: for a negative
// DATE the days are counted back and the fraction forward.
struct DayAndTime {
  std::int64_t day;
  double fraction;  // [0, 1)
};

DayAndTime Split(DATE date) {
  const double day = std::trunc(date);
  // Truncation, not floor, keeps the day the DATE names: -2.75 gives day -2 and fraction 0.75,
  // which is 1899-12-28 18:00. Floor would give day -3.
  return {static_cast<std::int64_t>(day), std::fabs(date - day)};
}

// Undoes Split: day -2 and fraction 0.75 give -2.75. The fraction must be subtracted for a
// negative day, or a later hour would land on the wrong date.
DATE Join(std::int64_t day, double fraction) {
  return day >= 0 ? day + fraction : day - fraction;
}

// ----- Changing to text -----

std::u16string Ascii(const char* text) {
  return platform::Utf8ToUtf16(text);
}

template <typename Integer>
std::u16string IntegerText(Integer value) {
  return Ascii(std::to_string(value).c_str());
}

std::u16string FloatText(double value, int digits) {
  char text[40];
  // %G drops trailing zeros and turns to an exponent when the number needs more than `digits`
  // places, so with 15 digits 0.1 stays "0.1" and 1e20 becomes "1E+20". Sign, digits, point and
  // exponent fit easily in 40 characters.
  std::snprintf(text, sizeof text, "%.*G", digits, value);
  return Ascii(text);
}

// `magnitude` divided by 10^scale, with no trailing zeros after the point.
std::u16string ScaledText(bool negative, Uint128 magnitude, int scale) {
  std::string digits;
  // A do loop, so that zero still yields one digit.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  // Pads so that at least one digit stands before the point: magnitude 5 with scale 4 becomes
  // "00005", split into "0" and "0005", which gives "0.0005". Without the padding the substr
  // positions below would wrap around.
  if (static_cast<int>(digits.size()) <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - scale);
  std::string fraction = digits.substr(digits.size() - scale);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // The sign is dropped when every digit left is zero, so a negative zero is written as "0".
  std::string text = (negative && (whole != "0" || !fraction.empty()) ? "-" : "") + whole;
  if (!fraction.empty()) text += "." + fraction;
  return Ascii(text.c_str());
}

Uint128 DecimalMagnitude(const DECIMAL& value) {
  // Each part is widened before it is shifted; a shift by 32 or 64 on a 32-bit operand would be
  // undefined.
  return static_cast<Uint128>(value.Hi32) << 64 | static_cast<Uint128>(value.Mid32) << 32 |
         value.Lo32;
}

std::optional<std::u16string> DateText(DATE date) {
  SYSTEMTIME time{};
  if (!VariantTimeToSystemTime(date, &time)) return std::nullopt;
  const DayAndTime parts = Split(date);
  // Judged after rounding to the second, so 23:59:59.6 counts as midnight of the next day and is
  // written as a date alone.
  const bool midnight = time.wHour == 0 && time.wMinute == 0 && time.wSecond == 0;
  // Day zero with a time of day stands for a bare time: 0.5 is written as noon without a date.
  if (parts.day == 0 && !midnight) return platform::FormatTime(time, true);
  std::u16string text = platform::FormatShortDate(time);
  if (!midnight) text += u" " + platform::FormatTime(time, true);
  return text;
}

// The text of a value, or the reason it has none.
HRESULT TextOf(const VARIANT& value, USHORT flags, std::u16string& text) {
  switch (value.vt) {
    case VT_EMPTY:
      text.clear();
      return S_OK;
    case VT_I1:
      text = IntegerText(static_cast<int>(value.cVal));
      return S_OK;
    case VT_UI1:
      text = IntegerText(static_cast<unsigned>(value.bVal));
      return S_OK;
    case VT_I2:
      text = IntegerText(value.iVal);
      return S_OK;
    case VT_UI2:
      text = IntegerText(value.uiVal);
      return S_OK;
    case VT_I4:
      text = IntegerText(value.lVal);
      return S_OK;
    case VT_UI4:
      text = IntegerText(value.ulVal);
      return S_OK;
    case VT_INT:
      text = IntegerText(value.intVal);
      return S_OK;
    case VT_UINT:
      text = IntegerText(value.uintVal);
      return S_OK;
    case VT_I8:
      text = IntegerText(value.llVal);
      return S_OK;
    case VT_UI8:
      text = IntegerText(value.ullVal);
      return S_OK;
    case VT_R4:
      // Seven digits for a float and fifteen for a double keep binary noise out of the text, so a
      // double 0.1 does not show its inexact tail.
      text = FloatText(value.fltVal, 7);
      return S_OK;
    case VT_R8:
      text = FloatText(value.dblVal, 15);
      return S_OK;
    case VT_CY: {
      const std::int64_t count = value.cyVal.int64;
      // Negating in unsigned arithmetic gives the right magnitude even for the lowest 64-bit
      // value, whose negation does not fit in a signed integer.
      const auto magnitude =
          count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
      // A currency counts ten-thousandths, hence scale 4: -12,500 becomes "-1.25".
      text = ScaledText(count < 0, magnitude, 4);
      return S_OK;
    }
    case VT_DECIMAL:
      if (value.decVal.scale > 28) return E_INVALIDARG;
      text = ScaledText(value.decVal.sign & DECIMAL_NEG, DecimalMagnitude(value.decVal),
                        value.decVal.scale);
      return S_OK;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        text = value.boolVal ? u"True" : u"False";
      else
        text = value.boolVal ? u"-1" : u"0";
      return S_OK;
    case VT_DATE: {
      std::optional<std::u16string> date = DateText(value.date);
      if (!date) return DISP_E_OVERFLOW;
      text = std::move(*date);
      return S_OK;
    }
    case VT_BSTR:
      // Takes the stored length rather than stopping at a terminator, so null characters inside
      // the string are kept.
      text.assign(value.bstrVal, SysStringLen(value.bstrVal));
      return S_OK;
    default:
      // Separates a kind that a VARIANT may hold but that has no text here from one it cannot hold
      // at all.
      return platform::IsVariantKind(value.vt) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
  }
}

// ----- Comparing -----

// A number as VarCmp compares it: exactly as magnitude / 10^scale with a sign, or, for the
// floating-point kinds, as a double.
struct Number {
  // Selects the members that count: negative, magnitude and scale when true, approximate when
  // false.
  bool exact;
  bool negative;
  Uint128 magnitude;
  int scale;
  double approximate;
};

Number Exact(std::int64_t value, int scale = 0) {
  const auto magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return {true, value < 0, magnitude, scale, 0};
}

Number Unsigned(std::uint64_t value) {
  return {true, false, value, 0, 0};
}

Number Floating(double value) {
  return {false, false, 0, 0, value};
}

// Yields nothing for kinds that are not numbers, including VT_NULL and VT_BSTR. Comparable relies
// on that to decide what may be compared, so a kind added here also becomes acceptable to VarCmp.
std::optional<Number> NumberOf(const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
      return Exact(0);
    case VT_I1:
      return Exact(value.cVal);
    case VT_UI1:
      return Unsigned(value.bVal);
    case VT_I2:
      return Exact(value.iVal);
    case VT_UI2:
      return Unsigned(value.uiVal);
    case VT_I4:
      return Exact(value.lVal);
    case VT_UI4:
      return Unsigned(value.ulVal);
    case VT_INT:
      return Exact(value.intVal);
    case VT_UINT:
      return Unsigned(value.uintVal);
    case VT_I8:
      return Exact(value.llVal);
    case VT_UI8:
      return Unsigned(value.ullVal);
    case VT_BOOL:
      // Any nonzero boolVal counts as -1, so true sorts below false.
      return Exact(value.boolVal ? -1 : 0);
    case VT_CY:
      return Exact(value.cyVal.int64, 4);
    case VT_DECIMAL:
      return Number{true, (value.decVal.sign & DECIMAL_NEG) != 0, DecimalMagnitude(value.decVal),
                    value.decVal.scale, 0};
    case VT_R4:
      return Floating(value.fltVal);
    case VT_R8:
      return Floating(value.dblVal);
    case VT_DATE:
      return Floating(value.date);
    default:
      return std::nullopt;
  }
}

double Approximate(const Number& number) {
  if (!number.exact) return number.approximate;
  const long double magnitude =
      static_cast<long double>(number.magnitude) / std::pow(10.0L, number.scale);
  return static_cast<double>(number.negative ? -magnitude : magnitude);
}

HRESULT Order(bool less, bool greater) {
  return less ? VARCMP_LT : greater ? VARCMP_GT : VARCMP_EQ;
}

// Magnitudes at the same scale: the one with the smaller scale is multiplied up, and one that
// outgrows 128 bits is the greater, the other being at most 96 bits.
HRESULT CompareMagnitudes(const Number& a, const Number& b) {
  // At most one of the two loops runs. For 1.50 (150, scale 2) against 1.5 (15, scale 1) the right
  // side grows to 150 and the two are equal.
  Uint128 left = a.magnitude, right = b.magnitude;
  for (int scale = a.scale; scale < b.scale; ++scale) {
    if (__builtin_mul_overflow(left, 10, &left)) return VARCMP_GT;
  }
  for (int scale = b.scale; scale < a.scale; ++scale) {
    if (__builtin_mul_overflow(right, 10, &right)) return VARCMP_LT;
  }
  return Order(left<right, left> right);
}

HRESULT CompareNumbers(const Number& a, const Number& b) {
  if (!a.exact || !b.exact) {
    // Large integers may round here: 2^53 + 1 as an integer compares equal to 2^53 as a double.
    const double left = Approximate(a), right = Approximate(b);
    return Order(left<right, left> right);
  }
  // A zero carrying a minus sign is treated as plain zero; otherwise it would sort below 0.
  const bool a_negative = a.negative && a.magnitude != 0;
  const bool b_negative = b.negative && b.magnitude != 0;
  if (a_negative != b_negative) return a_negative ? VARCMP_LT : VARCMP_GT;
  const HRESULT order = CompareMagnitudes(a, b);
  if (!a_negative || order == VARCMP_EQ) return order;
  // Both are negative, so the larger magnitude is the smaller number: for -2 against -1.5 the
  // magnitudes compare as 20 and 15, and the answer turns to VARCMP_LT.
  return order == VARCMP_LT ? VARCMP_GT : VARCMP_LT;
}

std::u16string_view StringOf(const VARIANT& value) {
  // VT_EMPTY reaches this too and takes part as the empty string.
  if (value.vt != VT_BSTR) return {};
  return {value.bstrVal, SysStringLen(value.bstrVal)};
}

HRESULT CompareStrings(std::u16string_view a, std::u16string_view b, ULONG flags) {
  if (flags & NORM_IGNORECASE) {
    const std::u16string left = platform::ToUpperString(a), right = platform::ToUpperString(b);
    return Order(left<right, left> right);
  }
  return Order(a<b, a> b);
}

// The reason a value cannot be compared, or S_OK.
HRESULT Comparable(const VARIANT& value) {
  // VT_NULL and VT_BSTR pass although they are not numbers, because VarCmp settles them before it
  // calls NumberOf.
  if (value.vt == VT_NULL || value.vt == VT_BSTR || NumberOf(value)) return S_OK;
  return platform::IsVariantKind(value.vt) ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;
}

}  // namespace

INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime) {
  // Written as a negated range test so that NaN, for which every comparison is false, is refused
  // as well.
  if (lpSystemTime == nullptr || !(vtime >= kEarliestDate && vtime < kLatestDate)) return FALSE;
  const DayAndTime parts = Split(vtime);
  auto second = static_cast<std::int64_t>(std::llround(parts.fraction * kSecondsPerDay));
  // Rounding can reach a full 86,400 seconds, which carries into the next day: 23:59:59.6 becomes
  // 00:00:00 one day later.
  const sys_days day = kDateEpoch + days{parts.day + second / 86'400};
  second %= 86'400;
  const year_month_day date{day};
  // The carry can push the last half second of 9999-12-31 into the year 10000, which the range
  // test above does not catch.
  if (date.year() > year{9999}) return FALSE;
  *lpSystemTime = SYSTEMTIME{
      static_cast<WORD>(static_cast<int>(date.year())),
      static_cast<WORD>(static_cast<unsigned>(date.month())),
      static_cast<WORD>(weekday{day}.c_encoding()),
      static_cast<WORD>(static_cast<unsigned>(date.day())),
      static_cast<WORD>(second / 3600),
      static_cast<WORD>(second / 60 % 60),
      static_cast<WORD>(second % 60),
      0,
  };
  return TRUE;
}

INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime) {
  if (lpSystemTime == nullptr || pvtime == nullptr) return FALSE;
  const SYSTEMTIME& t = *lpSystemTime;
  const year_month_day date{year{t.wYear}, month{t.wMonth}, day{t.wDay}};
  // ok() checks the day against the length of the month, so 29 February passes in 2024 but not in
  // 2023.
  if (t.wYear < 100 || t.wYear > 9999 || !date.ok() || t.wHour > 23 || t.wMinute > 59 ||
      t.wSecond > 59)
    return FALSE;
  // Days before the epoch are negative: 1899-12-29 06:00 gives day -1 and 21,600 seconds, joined
  // to -1.25.
  const std::int64_t day = (sys_days{date} - kDateEpoch).count();
  *pvtime = Join(day, (t.wHour * 3600 + t.wMinute * 60 + t.wSecond) / kSecondsPerDay);
  return TRUE;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
  if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  // Comes before the checks below, so a kind that has no text, such as VT_NULL, can still be
  // copied to its own kind.
  if (vt == pvarSrc->vt) return VariantCopy(pvargDest, pvarSrc);
  if (!platform::IsVariantKind(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  if (vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  std::u16string text;
  HRESULT hr = TextOf(*pvarSrc, wFlags, text);
  if (FAILED(hr)) return hr;
  // Allocated before the destination is cleared, so running out of memory leaves *pvargDest as it
  // was.
  BSTR bstr = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (bstr == nullptr) return E_OUTOFMEMORY;
  VariantClear(pvargDest);  // after the text was taken, so pvargDest may be pvarSrc
  pvargDest->vt = VT_BSTR;
  pvargDest->bstrVal = bstr;
  return S_OK;
}

HRESULT VarCmp(const VARIANT* pvarLeft, const VARIANT* pvarRight, LCID, ULONG dwFlags) {
  if (pvarLeft == nullptr || pvarRight == nullptr) return E_INVALIDARG;
  // Both operands are checked before VT_NULL is looked at, so VT_NULL against VT_ERROR is a type
  // mismatch and not VARCMP_NULL.
  for (const VARIANT* value : {pvarLeft, pvarRight}) {
    HRESULT hr = Comparable(*value);
    if (FAILED(hr)) return hr;
    if (value->vt == VT_DECIMAL && value->decVal.scale > 28) return E_INVALIDARG;
  }
  if (pvarLeft->vt == VT_NULL || pvarRight->vt == VT_NULL) return VARCMP_NULL;
  const bool left_text = pvarLeft->vt == VT_BSTR, right_text = pvarRight->vt == VT_BSTR;
  if (left_text || right_text) {
    const bool left_empty = pvarLeft->vt == VT_EMPTY, right_empty = pvarRight->vt == VT_EMPTY;
    // VT_EMPTY acts as a string only beside a string; beside a number it is zero.
    if ((left_text || left_empty) && (right_text || right_empty))
      return CompareStrings(StringOf(*pvarLeft), StringOf(*pvarRight), dwFlags);
    return left_text ? VARCMP_GT : VARCMP_LT;
  }
  // Both optionals hold a value here: Comparable let through only VT_NULL, VT_BSTR and numbers,
  // and the first two have returned by now.
  return CompareNumbers(*NumberOf(*pvarLeft), *NumberOf(*pvarRight));
}

namespace platform {

bool FileTimeToVariantDate(const FILETIME& time, DATE& date) {
  const std::int64_t ticks = FileTimeTicks(time);
  // A FILETIME with its top bit set turns negative as a signed count and is refused.
  if (ticks < 0) return false;
  const std::int64_t since_epoch = ticks - FileTimeDuration{kDateEpoch - kFileTimeEpoch}.count();
  std::int64_t day = since_epoch / kTicksPerDay, rest = since_epoch % kTicksPerDay;
  // Division truncates toward zero, so a moment before the epoch leaves a negative rest. Six hours
  // before it gives day 0 and -6 hours, corrected to day -1 and +18 hours, which Join writes as
  // -1.75.
  if (rest < 0) {
    day -= 1;
    rest += kTicksPerDay;
  }
  // Days before the epoch count back from it, their time of day still forward.
  date = Join(day, static_cast<double>(rest) / kTicksPerDay);
  return date >= kEarliestDate && date < kLatestDate;
}

bool VariantDateToFileTime(DATE date, FILETIME& time) {
  if (!(date >= kEarliestDate && date < kLatestDate)) return false;
  const DayAndTime parts = Split(date);
  // Whole days are multiplied as integers and only the fraction is rounded, so the date's size
  // costs no further precision.
  const std::int64_t ticks = FileTimeDuration{kDateEpoch - kFileTimeEpoch}.count() +
                             parts.day * kTicksPerDay + std::llround(parts.fraction * kTicksPerDay);
  // A valid DATE before 1601 has no FILETIME.
  if (ticks < 0) return false;
  time = FileTimeFromTicks(ticks);
  return true;
}

}  // namespace platform
