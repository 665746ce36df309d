#include "soap/xml_lexical.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace soap {
namespace {

template <typename T>
std::string TextOf(void (*append)(T, std::string*), T value) {
  std::string out;
  append(value, &out);
  return out;
}

TEST(XmlLexicalTest, FormatsValues) {
  EXPECT_EQ("0.1", TextOf(AppendDouble, 0.1));
  EXPECT_EQ("1E+300", TextOf(AppendDouble, 1e300));
  EXPECT_EQ("-INF", TextOf(AppendDouble, -std::numeric_limits<double>::infinity()));
  EXPECT_EQ("NaN", TextOf(AppendDouble, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ("0.1", TextOf(AppendFloat, 0.1f));
  EXPECT_EQ("-0.05", TextOf<const Decimal&>(AppendDecimal, {2, true, 0, 5}));
  EXPECT_EQ("0", TextOf<const Decimal&>(AppendDecimal, {0, true, 0, 0}));
  EXPECT_EQ("79228162514264337593543950335",
            TextOf<const Decimal&>(AppendDecimal, {0, false, 0xFFFFFFFF, ~0ull}));
  EXPECT_EQ("9999-12-31T23:59:59.9999999Z",
            TextOf<const DateTime&>(AppendDateTime, {kMaxDateTimeTicks, DateTimeKind::kUtc}));
  EXPECT_EQ("0001-01-01T00:00:00",
            TextOf<const DateTime&>(AppendDateTime, {0, DateTimeKind::kLocal}));
  EXPECT_EQ("PT0S", TextOf<std::int64_t>(AppendDuration, 0));
  EXPECT_EQ("-P1DT1H0.0000001S",
            TextOf<std::int64_t>(AppendDuration, -(864'000'000'000 + 36'000'000'000 + 1)));
  EXPECT_EQ("P2D", TextOf<std::int64_t>(AppendDuration, 2 * 864'000'000'000));
  EXPECT_EQ("-P10675199DT2H48M5.4775808S",
            TextOf<std::int64_t>(AppendDuration, std::numeric_limits<std::int64_t>::min()));
}

// A scale beyond 28 is no decimal of the wire, but a caller's value may carry one.
TEST(XmlLexicalTest, DecimalWithAnyScaleStaysInItsBuffer) {
  EXPECT_EQ("0." + std::string(254, '0') + "5",
            TextOf<const Decimal&>(AppendDecimal, {255, false, 0, 5}));
}

TEST(XmlLexicalTest, ParsesTheTextItFormats) {
  for (double value : {0.1, -2.5e-300, 1e300, 123456789.0, -0.0}) {
    SCOPED_TRACE(value);
    double parsed = 0;
    ASSERT_TRUE(ParseDouble(TextOf(AppendDouble, value), &parsed));
    EXPECT_EQ(value, parsed);
    EXPECT_EQ(std::signbit(value), std::signbit(parsed));
  }
  for (Decimal value : {Decimal{28, false, 0, 1}, Decimal{0, true, 0xFFFFFFFF, ~0ull},
                        Decimal{3, false, 0, 1000}}) {
    Decimal parsed;
    ASSERT_TRUE(ParseDecimal(TextOf<const Decimal&>(AppendDecimal, value), &parsed));
    EXPECT_EQ(value, parsed);
  }
  for (DateTime value :
       {DateTime{0, DateTimeKind::kUnspecified}, DateTime{kMaxDateTimeTicks, DateTimeKind::kUtc},
        DateTime{638'500'000'001'234'567, DateTimeKind::kUtc}}) {
    DateTime parsed;
    ASSERT_TRUE(ParseDateTime(TextOf<const DateTime&>(AppendDateTime, value), &parsed));
    EXPECT_EQ(value, parsed);
  }
}

TEST(XmlLexicalTest, ParsesOtherForms) {
  DateTime date_time;
  // an offset gives the same instant in UTC
  ASSERT_TRUE(ParseDateTime("2000-03-01T01:30:00+02:00", &date_time));
  DateTime utc;
  ASSERT_TRUE(ParseDateTime("2000-02-29T23:30:00Z", &utc));
  EXPECT_EQ(utc, date_time);
  // digits past the 7th are dropped
  ASSERT_TRUE(ParseDateTime(" 0001-01-01T00:00:00.123456789 ", &date_time));
  EXPECT_EQ((DateTime{1'234'567, DateTimeKind::kUnspecified}), date_time);
  Decimal decimal;
  ASSERT_TRUE(ParseDecimal("+.5", &decimal));
  EXPECT_EQ((Decimal{1, false, 0, 5}), decimal);
  ASSERT_TRUE(ParseDecimal("1.00000000000000000000000000000000", &decimal));  // zeros past 28
  std::int64_t int64 = 0;
  ASSERT_TRUE(ParseInt64("+7", &int64));
  EXPECT_EQ(7, int64);
}

TEST(XmlLexicalTest, RejectsMalformedText) {
  double real;
  Decimal decimal;
  DateTime date_time;
  std::int64_t int64;
  std::uint64_t uint64;
  GUID guid;
  EXPECT_FALSE(ParseDouble("", &real));
  EXPECT_FALSE(ParseDouble("nan", &real));
  EXPECT_FALSE(ParseDouble("1e999", &real));
  EXPECT_FALSE(ParseDouble("1.0x", &real));
  EXPECT_FALSE(ParseDecimal(".", &decimal));
  EXPECT_FALSE(ParseDecimal("79228162514264337593543950336", &decimal));    // 2^96
  EXPECT_FALSE(ParseDecimal("0.00000000000000000000000000001", &decimal));  // scale 29
  EXPECT_FALSE(ParseDecimal("1.2.3", &decimal));
  EXPECT_FALSE(ParseDateTime("2001-02-29T00:00:00", &date_time));
  EXPECT_FALSE(ParseDateTime("2000-01-01T24:00:00", &date_time));
  EXPECT_FALSE(ParseDateTime("2000-01-01 00:00:00", &date_time));
  EXPECT_FALSE(ParseDateTime("2000-01-01T00:00:00.", &date_time));
  EXPECT_FALSE(ParseDateTime("0001-01-01T00:00:00+01:00", &date_time));  // before year 1
  EXPECT_FALSE(ParseInt64("9223372036854775808", &int64));
  EXPECT_FALSE(ParseInt64("--1", &int64));
  EXPECT_FALSE(ParseUInt64("-1", &uint64));
  EXPECT_FALSE(ParseGuid("{00112233-4455-6677-8899-aabbccddeeff}", &guid));
  EXPECT_FALSE(ParseGuid("00112233-4455-6677-8899_aabbccddeeff", &guid));
}

TEST(XmlLexicalTest, Base64) {
  const std::vector<std::uint8_t> bytes = {0xFB, 0xFF, 0x00, 0x10};
  std::string text;
  AppendBase64(bytes, &text);
  EXPECT_EQ("+/8AEA==", text);
  std::vector<std::uint8_t> parsed;
  ASSERT_TRUE(ParseBase64(" +/8A\nEA== ", &parsed));
  EXPECT_EQ(bytes, parsed);
  for (const char* bad : {"A", "AB=C", "AB==CD==", "A===", "AB*D"}) {
    SCOPED_TRACE(bad);
    parsed.clear();
    EXPECT_FALSE(ParseBase64(bad, &parsed));
    EXPECT_TRUE(parsed.empty());
  }
}

}  // namespace
}  // namespace soap
