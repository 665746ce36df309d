/*
 * Converts typed values to their XML text and back. The Append functions add to the end of a
 * string, and AppendText picks among them by the value's kind. The Parse functions answer false
 * unless the whole text fits the type, allowing for white space around it. Dates pass through a
 * day count: ticks are split into days and time of day, and DaysFromCivil and CivilFromDays turn
 * days into calendar dates and back.
 */
#include "soap/xml_lexical.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "soap/utf.h"

namespace soap {
namespace {

// `__extension__` keeps pedantic builds from complaining about a type outside the standard. 128
// bits hold a 96-bit decimal with room to multiply it by ten.
__extension__ typedef unsigned __int128 Uint128;

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
// 1969 whole years: 1969 * 365 + 492 - 19 + 4 leap days = 719162.
constexpr std::int64_t kDaysTo1970 = 719'162;  // from 0001-01-01

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Just the four characters XML counts as white space; std::isspace would take more and depends on
// the locale.
bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The largest value has 20 digits, so to_chars cannot run out of room.
void AppendUnsigned(std::uint64_t value, std::string* out) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out->append(digits, result.ptr);
}

// The room WritePadded needs (widths are at most 7): seven numbers and their separators fit
// kDateTimeTextRoom.
constexpr std::size_t kPaddedRoom = 32;
static_assert(8 * kPaddedRoom <= kDateTimeTextRoom);

// Writes `value` (not negative) in at least `width` digits at `at`, and answers the end. Every
// dateTime shown as text comes here seven times, so no formatted printing: a value of `width`
// digits, as every field of a valid dateTime is, digit by digit, and any other through to_chars
// and fixed-size copies (which the compiler turns into moves, not calls) whose tails the next
// piece overwrites.
char* WritePadded(std::int64_t value, int width, char* at) {
  static constexpr std::int64_t kLimits[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  // `kLimits[width]` is ten to the power of `width`: a width of 2 takes 0 to 99 here. The digits
  // are filled in from the right, so 7 becomes "07".
  if (value >= 0 && value < kLimits[width]) {
    for (int i = width; i-- > 0; value /= 10) at[i] = static_cast<char>('0' + value % 10);
    return at + width;
  }
  char digits[24];
  const auto size =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  std::memcpy(at, "00000000", 8);
  at += std::max(width - size, 0);
  // Copies all 24 bytes, whatever the number's length, so `at` needs room well past the end that
  // is returned. A year of 12345 at width 4 keeps its five digits.
  std::memcpy(at, digits, sizeof digits);
  return at + size;
}

void AppendPadded(std::int64_t value, int width, std::string* out) {
  char text[kPaddedRoom];
  out->append(text, WritePadded(value, width, text));
}

// Days since 1970-01-01 of a proleptic Gregorian date (the civil-from-days method).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  year -= month <= 2;
  // An era is 400 years, or 146097 days, after which the calendar repeats. The adjustment makes
  // the division round down for negative years.
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  auto year_of_era = static_cast<unsigned>(year - era * 400);
  // (153 * m + 2) / 5 is the number of days before month m, with March as 0: 0 for March, 31 for
  // April, 61 for May.
  unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 719468 is the day number of 1970-01-01 counted from 0000-03-01. That date gives era 4, year
  // 369 and day 306, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and eras.
void CivilFromDays(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365, so that the last day of a leap year does not
  // spill into the next. On an era's last day, (146096 - 100 + 4 - 1) / 365 is 399, not 400.
  unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Undoes the month formula: day 306 gives (1530 + 2) / 153 = 10, which is January.
  unsigned shifted_month = (5 * day_of_year + 2) / 153;
  *day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  *month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  *year = static_cast<std::int64_t>(year_of_era) + era * 400 + (*month <= 2);
}

// `month` must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly `count` digits from the front of `text`.
bool TakeDigits(std::string_view* text, std::size_t count, unsigned* value) {
  if (text->size() < count) return false;
  unsigned result = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = (*text)[i];
    if (!IsDigit(c)) return false;
    result = result * 10 + static_cast<unsigned>(c - '0');
  }
  text->remove_prefix(count);
  *value = result;
  return true;
}

bool TakeChar(std::string_view* text, char c) {
  if (text->empty() || text->front() != c) return false;
  text->remove_prefix(1);
  return true;
}

// Writes the digits of `magnitude` at `digits`, the last first, and answers how many.
template <typename Unsigned>
std::size_t ReversedDigits(Unsigned magnitude, char* digits) {
  std::size_t count = 0;
  // Runs at least once, so that zero gives one digit, "0".
  do {
    digits[count++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  return count;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void AppendDouble(double value, std::string* out) {
  if (std::isnan(value)) {
    out->append("NaN");
  } else if (std::isinf(value)) {
    out->append(value < 0 ? "-INF" : "INF");
  } else {
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    // to_chars gives the shortest digits that read back as the same value; only its exponent
    // letter is changed, so 1e+30 becomes 1E+30.
    for (char* p = digits; p != result.ptr; ++p) out->push_back(*p == 'e' ? 'E' : *p);
  }
}

void AppendFloat(float value, std::string* out) {
  if (std::isnan(value) || std::isinf(value)) {
    AppendDouble(value, out);
    return;
  }
  char digits[32];
  // Formatted as a float, not widened first: 0.1f gives "0.1", where the double overload would
  // give "0.10000000149011612".
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  for (char* p = digits; p != result.ptr; ++p) out->push_back(*p == 'e' ? 'E' : *p);
}

void AppendDecimal(const Decimal& value, std::string* out) {
  // 29 digits at the most, padded to scale + 1: room for any scale the type can hold, since a
  // caller's value need not have been checked against kMaxDecimalScale.
  char digits[std::numeric_limits<decltype(value.scale)>::max() + 1];
  // Most values fit 64 bits, whose division is much the cheaper.
  std::size_t count =
      value.hi32 == 0 ? ReversedDigits(value.lo64, digits)
                      : ReversedDigits(static_cast<Uint128>(value.hi32) << 64 | value.lo64, digits);
  while (count <= value.scale) digits[count++] = '0';  // at least one digit before the point
  // Zero is written without a sign, even if the value is marked negative.
  bool zero = value.hi32 == 0 && value.lo64 == 0;
  if (value.negative && !zero) out->push_back('-');
  // The digits are stored last first, so this runs backwards and puts the point after index
  // `scale`. With lo64 5 and scale 2 the padded digits are 5, 0, 0, written as "0.05".
  for (std::size_t i = count; i-- > 0;) {
    out->push_back(digits[i]);
    if (i == value.scale && i != 0) out->push_back('.');
  }
}

// `at` needs the full kDateTimeTextRoom, not just the length of the text, because WritePadded may
// write beyond the end it returns.
char* WriteDateTime(const DateTime& value, char* at) {
  std::int64_t days = value.ticks / kTicksPerDay;
  std::int64_t in_day = value.ticks % kTicksPerDay;
  std::int64_t year;
  unsigned month;
  unsigned day;
  // Ticks count from 0001-01-01 and CivilFromDays from 1970-01-01, hence the shift.
  CivilFromDays(days - kDaysTo1970, &year, &month, &day);
  std::int64_t seconds = in_day / kTicksPerSecond;
  std::int64_t fraction = in_day % kTicksPerSecond;
  at = WritePadded(year, 4, at);
  *at++ = '-';
  at = WritePadded(month, 2, at);
  *at++ = '-';
  at = WritePadded(day, 2, at);
  *at++ = 'T';
  at = WritePadded(seconds / 3600, 2, at);
  *at++ = ':';
  at = WritePadded(seconds / 60 % 60, 2, at);
  *at++ = ':';
  at = WritePadded(seconds % 60, 2, at);
  // Trailing zeros are dropped and the width shrinks with them, which keeps the leading ones:
  // 12300 ticks become 123 at width 5, written ".00123". A zero fraction has no point at all.
  if (fraction != 0) {
    int width = 7;
    while (fraction % 10 == 0) fraction /= 10, --width;
    *at++ = '.';
    at = WritePadded(fraction, width, at);
  }
  // Other kinds are written with no zone mark, which ParseDateTime reads back as kUnspecified.
  if (value.kind == DateTimeKind::kUtc) *at++ = 'Z';
  return at;
}

void AppendDateTime(const DateTime& value, std::string* out) {
  char text[kDateTimeTextRoom];
  out->append(text, WriteDateTime(value, text));
}

// Writes days, hours, minutes and seconds and leaves out the parts that are zero: 90 seconds is
// "PT1M30S", half a second "PT0.5S".
void AppendDuration(std::int64_t ticks, std::string* out) {
  // The magnitude of the most negative value does not fit an int64.
  std::uint64_t magnitude = ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : ticks;
  if (ticks < 0) out->push_back('-');
  out->push_back('P');
  std::uint64_t days = magnitude / kTicksPerDay;
  std::uint64_t in_day = magnitude % kTicksPerDay;
  if (days != 0) {
    AppendUnsigned(days, out);
    out->push_back('D');
  }
  // Whole days end here ("P1D"), since a "T" must have a time part after it. A zero duration goes
  // on.
  if (in_day == 0 && days != 0) return;
  out->push_back('T');
  std::uint64_t seconds = in_day / kTicksPerSecond;
  std::uint64_t fraction = in_day % kTicksPerSecond;
  if (seconds >= 3600) AppendUnsigned(seconds / 3600, out), out->push_back('H');
  if (seconds / 60 % 60 != 0) AppendUnsigned(seconds / 60 % 60, out), out->push_back('M');
  // The last test gives a zero duration its one part, "PT0S".
  if (seconds % 60 != 0 || fraction != 0 || in_day == 0) {
    AppendUnsigned(seconds % 60, out);
    if (fraction != 0) {
      int width = 7;
      while (fraction % 10 == 0) fraction /= 10, --width;
      out->push_back('.');
      AppendPadded(static_cast<std::int64_t>(fraction), width, out);
    }
    out->push_back('S');
  }
}

void AppendGuid(const GUID& value, std::string* out) {
  BYTE bytes[16];
  platform::GuidToBytes(value, bytes);
  // Text order: Data1..Data3 as numbers (their bytes reversed), then Data4 as it stands.
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out->push_back('-');
    // `kOrder[i]` is the stored byte that supplies the i-th pair of hex digits. The hyphens above
    // give the 8-4-4-4-12 grouping.
    BYTE byte = bytes[kOrder[i]];
    out->push_back(kHex[byte >> 4]);
    out->push_back(kHex[byte & 0xF]);
  }
}

void AppendBase64(std::span<const std::uint8_t> bytes, std::string* out) {
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four places of 6: 01 02 03 gives 0, 16, 8, 3, which is
    // "AQID".
    std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out->push_back(kBase64Alphabet[group >> 18]);
    out->push_back(kBase64Alphabet[group >> 12 & 0x3F]);
    out->push_back(kBase64Alphabet[group >> 6 & 0x3F]);
    out->push_back(kBase64Alphabet[group & 0x3F]);
  }
  if (std::size_t rest = bytes.size() - i; rest != 0) {
    // One or two bytes are left; the missing ones count as zero bits and show as "=". A single FF
    // gives "/w==", while two bytes give three characters and one "=".
    std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out->push_back(kBase64Alphabet[group >> 18]);
    out->push_back(kBase64Alphabet[group >> 12 & 0x3F]);
    out->push_back(rest == 2 ? kBase64Alphabet[group >> 6 & 0x3F] : '=');
    out->push_back('=');
  }
}

void AppendText(const TextValue& value, std::string* out) {
  switch (value.kind) {
    case TextKind::kEmpty:
      return;
    case TextKind::kBool:
      out->append(value.boolean ? "true" : "false");
      return;
    case TextKind::kInt64: {
      char digits[24];
      auto result = std::to_chars(digits, digits + sizeof digits, value.int64);
      out->append(digits, result.ptr);
      return;
    }
    case TextKind::kUInt64:
      AppendUnsigned(value.uint64, out);
      return;
    case TextKind::kFloat:
      // A float travels in the double field and is narrowed again here, so that it gets a float's
      // shorter digits.
      AppendFloat(static_cast<float>(value.real), out);
      return;
    case TextKind::kDouble:
      AppendDouble(value.real, out);
      return;
    case TextKind::kDecimal:
      AppendDecimal(value.decimal, out);
      return;
    case TextKind::kDateTime:
      AppendDateTime(value.date_time, out);
      return;
    case TextKind::kTimeSpan:
      // A time span keeps its ticks in `int64`.
      AppendDuration(value.int64, out);
      return;
    case TextKind::kUuid:
      AppendGuid(value.guid, out);
      return;
    case TextKind::kUniqueId:
      out->append("urn:uuid:");
      AppendGuid(value.guid, out);
      return;
    case TextKind::kUtf8:
      out->append(value.utf8);
      return;
    case TextKind::kUtf16:
      // The bytes must already be well-formed UTF-16LE, since the conversion does not check them.
      AppendUtf16LeAsUtf8(value.bytes, out);
      return;
    case TextKind::kBytes:
      AppendBase64(value.bytes, out);
      return;
    case TextKind::kQName:
      out->append(value.qname_prefix);
      out->push_back(':');
      // For a qualified name, `utf8` holds the part after the colon.
      out->append(value.utf8);
      return;
  }
}

// Case counts: "True" is refused. `*value` is written only on success.
bool ParseBool(std::string_view text, bool* value) {
  text = Trim(text);
  if (text == "true" || text == "1") {
    *value = true;
  } else if (text == "false" || text == "0") {
    *value = false;
  } else {
    return false;
  }
  return true;
}

// Asks whether a value means true without formatting it first. Text goes through ParseBool, so " 1
// " is true, and text that does not parse is false, as is any kind not listed.
bool TextIsTrue(const TextValue& value) {
  bool result = false;
  switch (value.kind) {
    case TextKind::kBool:
      return value.boolean;
    case TextKind::kInt64:
      return value.int64 == 1;
    case TextKind::kUtf8:
      return ParseBool(value.utf8, &result) && result;
    default:
      return false;
  }
}

bool ParseInt64(std::string_view text, std::int64_t* value) {
  text = Trim(text);
  // from_chars does not take a leading plus sign, so it is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !(IsDigit(text.front()) || text.front() == '-')) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  // Both tests are needed: `ec` reports overflow, and the pointer shows text left over. "12x"
  // fails on the second, by which time `*value` is already 12, so callers must not use it after
  // false.
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseUInt64(std::string_view text, std::uint64_t* value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Refuses every minus sign, even in "-0".
  if (text.empty() || !IsDigit(text.front())) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseDouble(std::string_view text, double* value) {
  text = Trim(text);
  if (text == "INF" || text == "+INF") {
    *value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == "-INF") {
    *value = -std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == "NaN") {
    *value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // from_chars also takes "inf" and "nan", which XML does not.
  if (text.empty() || !(IsDigit(text.front()) || text.front() == '-' || text.front() == '.')) {
    return false;
  }
  auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  // A minus sign passes the check above, so "-inf" and "-nan" get through from_chars and are
  // refused here. "1e999" fails through `ec`.
  return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
         !std::isinf(*value) && !std::isnan(*value);
}

bool ParseDecimal(std::string_view text, Decimal* value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The magnitude has 96 bits. One step goes from below 2^96 to below ten times that, so `next`
  // cannot overflow 128 bits.
  constexpr Uint128 kLimit = static_cast<Uint128>(1) << 96;
  Uint128 magnitude = 0;
  unsigned scale = 0;
  bool point = false;
  bool any_digit = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(c)) return false;
    any_digit = true;
    // Digits past what the type holds must be zeros after the point; they add nothing.
    Uint128 next = magnitude * 10 + static_cast<unsigned>(c - '0');
    if (next >= kLimit || (point && scale == kMaxDecimalScale)) {
      // A dropped zero does not raise the scale, so the value is unchanged. Zeros that fit are
      // kept: "1.50" is 150 with scale 2.
      if (point && c == '0') continue;
      return false;
    }
    magnitude = next;
    if (point) ++scale;
  }
  // Refuses an empty text, a lone sign and a lone point; "5." and ".5" both pass.
  if (!any_digit) return false;
  value->scale = static_cast<std::uint8_t>(scale);
  // "-0" is stored without its sign.
  value->negative = negative && magnitude != 0;
  value->hi32 = static_cast<std::uint32_t>(magnitude >> 64);
  value->lo64 = static_cast<std::uint64_t>(magnitude);
  return true;
}

// Reads the fields from the front in order, each helper removing what it took. `*value` is written
// only once the whole text has been accepted.
bool ParseDateTime(std::string_view text, DateTime* value) {
  text = Trim(text);
  unsigned year, month, day, hour, minute, second;
  if (!TakeDigits(&text, 4, &year) || !TakeChar(&text, '-') || !TakeDigits(&text, 2, &month) ||
      !TakeChar(&text, '-') || !TakeDigits(&text, 2, &day) || !TakeChar(&text, 'T') ||
      !TakeDigits(&text, 2, &hour) || !TakeChar(&text, ':') || !TakeDigits(&text, 2, &minute) ||
      !TakeChar(&text, ':') || !TakeDigits(&text, 2, &second)) {
    return false;
  }
  // The month is checked before DaysInMonth uses it as an index. An hour of 24 and a second of 60
  // are refused.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  std::int64_t fraction = 0;
  if (TakeChar(&text, '.')) {
    int digits = 0;
    while (!text.empty() && IsDigit(text.front())) {
      // Beyond the 7th digit the precision of ticks ends; the rest is dropped.
      if (digits < 7) fraction = fraction * 10 + (text.front() - '0');
      // Counts dropped digits too, so the padding below runs only for short fractions: ".5"
      // becomes 5 and then 5000000 ticks. A point with no digit after it is refused.
      ++digits;
      text.remove_prefix(1);
    }
    if (digits == 0) return false;
    for (; digits < 7; ++digits) fraction *= 10;
  }
  std::int64_t ticks = (DaysFromCivil(year, month, day) + kDaysTo1970) * kTicksPerDay +
                       (hour * 3600 + minute * 60 + second) * kTicksPerSecond + fraction;
  DateTimeKind kind = DateTimeKind::kUnspecified;
  if (TakeChar(&text, 'Z')) {
    kind = DateTimeKind::kUtc;
  } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    int sign = text.front() == '+' ? 1 : -1;
    text.remove_prefix(1);
    unsigned offset_hours, offset_minutes;
    if (!TakeDigits(&text, 2, &offset_hours) || !TakeChar(&text, ':') ||
        !TakeDigits(&text, 2, &offset_minutes) || offset_hours > 14 || offset_minutes > 59) {
      return false;
    }
    // UTC is the local time less its offset: 12:00:00+02:00 is stored as 10:00:00. The offset
    // itself is not kept, only that the value is UTC.
    ticks -=
        sign * static_cast<std::int64_t>(offset_hours * 60 + offset_minutes) * 60 * kTicksPerSecond;
    kind = DateTimeKind::kUtc;
  }
  // The range is checked after the offset, which can push a date past either end:
  // 0001-01-01T00:00:00+01:00 comes out negative and is refused.
  if (!text.empty() || ticks < 0 || ticks > kMaxDateTimeTicks) return false;
  value->ticks = ticks;
  value->kind = kind;
  return true;
}

bool ParseGuid(std::string_view text, GUID* value) {
  text = Trim(text);
  // 32 hex digits and 4 hyphens. The fixed length keeps every index below within the text.
  if (text.size() != 36) return false;
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  BYTE bytes[16];
  std::size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[at++] != '-') return false;
    }
    int high = HexValue(text[at]);
    int low = HexValue(text[at + 1]);
    if (high < 0 || low < 0) return false;
    // The same table as in AppendGuid, used the other way: the i-th pair of the text goes to byte
    // `kOrder[i]`.
    bytes[kOrder[i]] = static_cast<BYTE>(high << 4 | low);
    at += 2;
  }
  *value = platform::GuidFromBytes(bytes);
  return true;
}

// Appends to `bytes` and cuts it back to its old size on failure, so what was there before is
// kept. White space is skipped anywhere, even inside a group.
bool ParseBase64(std::string_view text, std::vector<std::uint8_t>* bytes) {
  std::size_t start = bytes->size();
  std::uint32_t group = 0;
  int count = 0;
  int padding = 0;
  bool ended = false;  // a padded group ends the text
  for (char c : text) {
    if (IsXmlSpace(c)) continue;
    // Padding adds six zero bits, which keeps the group aligned for the shifts below.
    int digit = c == '=' ? 0 : Base64Value(c);
    // Padding takes the last one or two places of a group; only padding may follow it.
    bool bad = ended || digit < 0 || (c == '=' ? count < 2 : padding != 0);
    // Refuses "A===" (padding in the second place), "AQ=A" (a digit after padding) and anything
    // but white space after a padded group.
    if (bad) {
      bytes->resize(start);
      return false;
    }
    padding += c == '=';
    group = group << 6 | static_cast<std::uint32_t>(digit);
    if (++count < 4) continue;
    // Each "=" takes away one byte: "AQID" gives 01 02 03, "AQI=" gives 01 02 and "AQ==" gives 01.
    bytes->push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) bytes->push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) bytes->push_back(static_cast<std::uint8_t>(group));
    ended = padding != 0;
    group = 0;
    count = 0;
  }
  // The text stopped inside a group, as "AQI" does without its padding; the groups already decoded
  // are dropped too.
  if (count != 0) bytes->resize(start);
  return count == 0;
}

}  // namespace soap
