/*
 * Checks the date conversions, VariantChangeType and VarCmp against tables of expected results,
 * mostly one row per kind or edge case. Small builders make the VARIANT operands, and some of
 * those own a string. The loops work on plain copies of a row's values and clear the copies, which
 * releases the row's string, so a row can be used only once. Where an operation has a reverse, the
 * same row checks both directions.
 */
#include "platform/automation.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/errors.h"
#include "platform/text.h"

namespace {

VARIANT Value(VARTYPE vt) {
  VARIANT value;
  VariantInit(&value);
  value.vt = vt;
  return value;
}

// `set` runs once the kind is in place and fills in the member that belongs to it.
template <typename Set>
VARIANT Value(VARTYPE vt, Set set) {
  VARIANT value = Value(vt);
  set(value);
  return value;
}

VARIANT Text(const char16_t* text) {
  // The VARIANT owns the allocated string, so whoever uses it has to call VariantClear.
  return Value(VT_BSTR, [text](VARIANT& v) { v.bstrVal = SysAllocString(text); });
}

VARIANT Decimal(bool negative, ULONG lo, BYTE scale, ULONG hi = 0) {
  return Value(VT_DECIMAL, [=](VARIANT& v) {
    // `hi` counts units of 2^64 and the middle 32 bits stay zero, so lo 0 with hi 1 is
    // 18446744073709551616.
    v.decVal = DECIMAL{0, scale, static_cast<BYTE>(negative ? DECIMAL_NEG : 0), hi, lo, 0};
  });
}

VARIANT Date(DATE date) {
  return Value(VT_DATE, [date](VARIANT& v) { v.date = date; });
}

TEST(VariantTime, DaysCountFromTheEndOf1899) {
  const struct {
    const char* name;
    DATE date;
    // Rows fill this in member order: year, month, day of the week with Sunday as 0, day, then
    // hour. The third number is therefore not the day of the month.
    SYSTEMTIME time;
  } rows[] = {
      {"day zero", 0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
      {"noon of day two", 2.5, {1900, 1, 1, 1, 12, 0, 0, 0}},
      {"before day zero: days back, hours forward", -1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
      {"a leap day", 45351.75, {2024, 2, 4, 29, 18, 0, 0, 0}},
      {"the first day", -657434.0, {100, 1, 5, 1, 0, 0, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SYSTEMTIME time{};
    ASSERT_TRUE(VariantTimeToSystemTime(row.date, &time));
    EXPECT_EQ(time.wYear, row.time.wYear);
    EXPECT_EQ(time.wMonth, row.time.wMonth);
    EXPECT_EQ(time.wDay, row.time.wDay);
    EXPECT_EQ(time.wDayOfWeek, row.time.wDayOfWeek);
    EXPECT_EQ(time.wHour, row.time.wHour);
    DATE back = 0;
    // SystemTimeToVariantTime takes a pointer to non-const, which a const row cannot give.
    SYSTEMTIME copy = row.time;
    ASSERT_TRUE(SystemTimeToVariantTime(&copy, &back));
    EXPECT_DOUBLE_EQ(back, row.date);
  }

  SYSTEMTIME time{};
  EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &time));  // before the year 100
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &time));  // after 9999
  // NaN fails every comparison, so it gets past a range test written as two rejections.
  EXPECT_FALSE(VariantTimeToSystemTime(std::numeric_limits<double>::quiet_NaN(), &time));
  // 2023 is not a leap year, so each field is in its usual range but the date does not exist.
  SYSTEMTIME invalid{2023, 2, 0, 29, 0, 0, 0, 0};
  DATE date = 0;
  EXPECT_FALSE(SystemTimeToVariantTime(&invalid, &date));
}

TEST(VariantTime, RoundsToTheSecond) {
  SYSTEMTIME time{};
  // 0.4 seconds before the end of day zero. The time of day rounds up to 86,400 seconds, so the
  // result has to move on to midnight of the 31st instead of showing an hour of 24.
  ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.4 / 86400, &time));  // 23:59:59.6
  EXPECT_EQ(time.wDay, 31);
  EXPECT_EQ(time.wHour, 0);
  EXPECT_EQ(time.wMilliseconds, 0);
}

TEST(VariantTime, FileTimesKeepTheirTicks) {
  const FILETIME time{0x12345678, 0x01DA6B2C};  // in 2024, not on a whole second
  DATE date = 0;
  ASSERT_TRUE(platform::FileTimeToVariantDate(time, date));
  FILETIME back{};
  ASSERT_TRUE(platform::VariantDateToFileTime(date, back));
  const auto ticks = [](FILETIME t) { return std::int64_t(platform::FileTimeTicks(t)); };
  // A double near 45,000 moves in steps of 2^-37 day, about 6.3 ticks, so the round trip cannot be
  // exact; ten ticks leave room for one such step.
  EXPECT_NEAR(ticks(back), ticks(time), 10);                        // a microsecond
  // The date lies in the fourteenth century: in range for a DATE, but earlier than a FILETIME can
  // express.
  EXPECT_FALSE(platform::VariantDateToFileTime(-200'000.0, back));  // before 1601
}

TEST(VariantChangeType, WritesEveryKindAsText) {
  // The 64-bit rows use the extreme values, where negating a signed number or passing through a
  // double would give wrong digits. The date and time row adds seconds that have no exact binary
  // fraction, so it also depends on rounding to the second.
  const struct {
    const char* name;
    VARIANT value;
    USHORT flags;
    const char16_t* text;
  } rows[] = {
      {"empty", Value(VT_EMPTY), 0, u""},
      {"I4", Value(VT_I4, [](VARIANT& v) { v.lVal = -42; }), 0, u"-42"},
      {"UI4", Value(VT_UI4, [](VARIANT& v) { v.ulVal = 4'000'000'000; }), 0, u"4000000000"},
      {"I8", Value(VT_I8, [](VARIANT& v) { v.llVal = INT64_MIN; }), 0, u"-9223372036854775808"},
      {"UI8", Value(VT_UI8, [](VARIANT& v) { v.ullVal = UINT64_MAX; }), 0, u"18446744073709551615"},
      {"R8", Value(VT_R8, [](VARIANT& v) { v.dblVal = 0.1; }), 0, u"0.1"},
      {"R8 large", Value(VT_R8, [](VARIANT& v) { v.dblVal = 1e20; }), 0, u"1E+20"},
      {"bool", Value(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), 0, u"-1"},
      {"bool as a word", Value(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_FALSE; }),
       VARIANT_ALPHABOOL, u"False"},
      {"currency", Value(VT_CY, [](VARIANT& v) { v.cyVal.int64 = -12'500; }), 0, u"-1.25"},
      {"decimal", Decimal(true, 123'450, 3), 0, u"-123.45"},
      {"decimal below one", Decimal(false, 5, 4), 0, u"0.0005"},
      {"decimal of 96 bits", Decimal(false, 0, 0, 1), 0, u"18446744073709551616"},
      {"date and time", Date(45358.875 + 3.0 / 86400), 0, u"3/7/2024 9:00:03 PM"},
      {"date at midnight", Date(45358.0), 0, u"3/7/2024"},
      {"time on day zero", Date(0.5), 0, u"12:00:00 PM"},
      {"text", Text(u"same"), 0, u"same"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Copies the structure only, so a string is shared with the row and released by the
    // VariantClear below.
    VARIANT source = row.value;
    VARIANT text;
    VariantInit(&text);
    ASSERT_EQ(VariantChangeType(&text, &source, row.flags, VT_BSTR), S_OK);
    ASSERT_EQ(text.vt, VT_BSTR);
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(platform::Utf16ToUtf8(text.bstrVal), platform::Utf16ToUtf8(row.text));
    VariantClear(&text);
    VariantClear(&source);
  }
}

TEST(VariantChangeType, RefusesWhatHasNoText) {
  // Starts out as a number so that a failing call which cleared or overwrote its destination would
  // show.
  VARIANT out = Value(VT_I4, [](VARIANT& v) { v.lVal = 7; });
  const struct {
    VARIANT value;
    VARTYPE to;
    HRESULT hr;
  } rows[] = {
      {Value(VT_NULL), VT_BSTR, DISP_E_TYPEMISMATCH},
      {Value(VT_ERROR), VT_BSTR, DISP_E_TYPEMISMATCH},
      {Value(VT_FILETIME), VT_BSTR, DISP_E_BADVARTYPE},
      {Value(VT_I4), VT_R8, DISP_E_TYPEMISMATCH},  // this platform writes text only
  };
  for (const auto& row : rows) {
    EXPECT_EQ(VariantChangeType(&out, &row.value, 0, row.to), row.hr);
    EXPECT_EQ(out.vt, VT_I4);  // untouched
  }
}

TEST(VariantChangeType, ChangesInPlace) {
  VARIANT value = Value(VT_UI8, [](VARIANT& v) { v.ullVal = 1234; });
  // Works with one variable as both source and destination because the digits are taken before the
  // destination is cleared.
  ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(value.bstrVal), u"1234");
  VariantClear(&value);
}

TEST(VarCmp, OrdersByValue) {
  // UINT64_MAX and UINT64_MAX - 1 both round to 2^64 as doubles, so that row passes only with
  // exact comparison. The -1 against UINT64_MAX row fails if the signed value is merely cast to
  // unsigned, which would make the two equal.
  const struct {
    const char* name;
    VARIANT left, right;
    ULONG flags;
    HRESULT order;
  } rows[] = {
      {"null", Value(VT_NULL), Value(VT_I4), 0, VARCMP_NULL},
      {"null against null", Value(VT_NULL), Value(VT_NULL), 0, VARCMP_NULL},
      {"sizes", Value(VT_UI8, [](VARIANT& v) { v.ullVal = 9'000; }),
       Value(VT_UI8, [](VARIANT& v) { v.ullVal = 10'000; }), 0, VARCMP_LT},
      {"beyond a double's precision", Value(VT_UI8, [](VARIANT& v) { v.ullVal = UINT64_MAX; }),
       Value(VT_UI8, [](VARIANT& v) { v.ullVal = UINT64_MAX - 1; }), 0, VARCMP_GT},
      {"signed and unsigned", Value(VT_I8, [](VARIANT& v) { v.llVal = -1; }),
       Value(VT_UI8, [](VARIANT& v) { v.ullVal = UINT64_MAX; }), 0, VARCMP_LT},
      {"kinds of integer", Value(VT_I4, [](VARIANT& v) { v.lVal = 7; }),
       Value(VT_UI1, [](VARIANT& v) { v.bVal = 7; }), 0, VARCMP_EQ},
      {"integer and double", Value(VT_I4, [](VARIANT& v) { v.lVal = 2; }),
       Value(VT_R8, [](VARIANT& v) { v.dblVal = 2.5; }), 0, VARCMP_LT},
      {"dates", Date(45358.5), Date(45358.25), 0, VARCMP_GT},
      {"true is -1", Value(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), Value(VT_I4), 0,
       VARCMP_LT},
      {"empty is zero", Value(VT_EMPTY), Value(VT_I4, [](VARIANT& v) { v.lVal = -3; }), 0,
       VARCMP_GT},
      {"decimals of other scales", Decimal(false, 150, 2), Decimal(false, 15, 1), 0, VARCMP_EQ},
      {"negative decimals", Decimal(true, 2, 0), Decimal(true, 15, 1), 0, VARCMP_LT},
      {"minus zero", Decimal(true, 0, 0), Value(VT_I4), 0, VARCMP_EQ},
      {"decimal of 96 bits", Decimal(false, 0, 0, 0xFFFFFFFF),
       Value(VT_UI8, [](VARIANT& v) { v.ullVal = UINT64_MAX; }), 0, VARCMP_GT},
      {"texts by code unit", Text(u"B"), Text(u"a"), 0, VARCMP_LT},
      {"texts without case", Text(u"B"), Text(u"a"), NORM_IGNORECASE, VARCMP_GT},
      {"empty is the empty text", Value(VT_EMPTY), Text(u""), 0, VARCMP_EQ},
      {"a text is above a number", Text(u"1"), Value(VT_I4, [](VARIANT& v) { v.lVal = 5; }), 0,
       VARCMP_GT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    VARIANT left = row.left, right = row.right;
    EXPECT_EQ(VarCmp(&left, &right, LOCALE_USER_DEFAULT, row.flags), row.order);
    // Swapping the operands has to turn less into greater and back, while equal and null stay the
    // same. Each row thus also covers the branches for the other side, such as scaling up the left
    // decimal instead of the right.
    const HRESULT mirrored = row.order == VARCMP_LT   ? VARCMP_GT
                             : row.order == VARCMP_GT ? VARCMP_LT
                                                      : row.order;
    EXPECT_EQ(VarCmp(&right, &left, LOCALE_USER_DEFAULT, row.flags), mirrored);
    VariantClear(&left);
    VariantClear(&right);
  }
}

TEST(VarCmp, RefusesValuesWithoutOrder) {
  VARIANT number = Value(VT_I4);
  // VT_CLSID belongs to property values and is no VARIANT kind, hence a different error from
  // VT_ERROR, which is one but has no order. Scale 29 is one past the largest allowed.
  VARIANT error = Value(VT_ERROR), clsid = Value(VT_CLSID), bad_scale = Decimal(false, 1, 29);
  EXPECT_EQ(VarCmp(&number, &error, LOCALE_USER_DEFAULT, 0), DISP_E_TYPEMISMATCH);
  // The unusable value is on the left here and on the right above, since both operands have to be
  // checked.
  EXPECT_EQ(VarCmp(&clsid, &number, LOCALE_USER_DEFAULT, 0), DISP_E_BADVARTYPE);
  EXPECT_EQ(VarCmp(&bad_scale, &number, LOCALE_USER_DEFAULT, 0), E_INVALIDARG);
  EXPECT_EQ(VarCmp(nullptr, &number, LOCALE_USER_DEFAULT, 0), E_INVALIDARG);
}

}  // namespace
