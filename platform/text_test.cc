#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace {

TEST(Text, RoundTripsEveryPlane) {
  const std::u16string text = u"a\u00e9\u20ac\U0001F600z";
  EXPECT_EQ(platform::Utf16ToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(text)), text);
  EXPECT_EQ(platform::DecodeUtf8(platform::Utf16ToUtf8(text)), text);
}

TEST(Text, UnpairedSurrogateBecomesReplacement) {
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

TEST(Text, StrictDecoderRejectsMalformedUtf8) {
  const char* rows[] = {
      "\x80",              // lone continuation byte
      "\xC3",              // truncated sequence
      "\xC0\xAF",          // overlong slash
      "\xED\xA0\x80",      // encoded surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xFF",              // never a lead byte
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    EXPECT_EQ(platform::DecodeUtf8(row), std::nullopt);
    EXPECT_FALSE(platform::Utf8ToUtf16(row).empty());  // the lenient form replaces instead
  }
}

TEST(Text, UpperCasesEachUnitByItsSimpleMapping) {
  struct Row {
    char16_t in;
    char16_t out;
  } rows[] = {
      {u'a', u'A'},     {u'Z', u'Z'}, {u'1', u'1'}, {0x00E9, 0x00C9},  // é
      {0x00FF, 0x0178},                                                // ÿ
      {0x00DF, 0x00DF},  // ß has no one-letter upper case
      {0x0101, 0x0100},  // ā, Latin Extended-A pairs
      {0x0100, 0x0100},  // already upper
      {0x03C9, 0x03A9},  // ω
      {0x0436, 0x0416},  // ж
      {0x1F00, 0x1F08},  // Greek Extended
      {0xFF41, 0xFF21},  // fullwidth a
      {0x0131, 0x0049},  // dotless i
      {0xD83D, 0xD83D},  // surrogates stay
      {0xDE00, 0xDE00},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.in));
    EXPECT_EQ(platform::ToUpper(row.in), row.out);
  }
  EXPECT_EQ(platform::ToUpperString(u"\\explorer.exe \u00e9t\u00e9"),
            u"\\EXPLORER.EXE \u00c9T\u00c9");
}

TEST(Text, AnsiCodePageIsWindows1252) {
  std::string high;
  for (int byte = 0x80; byte <= 0x9F; ++byte) high += static_cast<char>(byte);
  const std::u16string expected =
      u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D"
      u"\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A"
      u"\u0153\u009D\u017E\u0178";
  EXPECT_EQ(platform::AnsiToUtf16(high), expected);
  EXPECT_EQ(platform::Utf16ToAnsi(expected), high);
  EXPECT_EQ(platform::AnsiToUtf16("caf\xE9"), u"caf\u00e9");
  EXPECT_EQ(platform::Utf16ToAnsi(u"\u0100\u4E2D\u00e9"), "??\xE9");
}

TEST(Text, Win32ConversionsMeasureThenFill) {
  const char* text = "caf\xE9";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 5);
  WCHAR wide[5];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 5), 5);
  EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xE9", 1, wide, 5), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(437, 0, text, -1, wide, 5), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  char narrow[8];
  BOOL used_default = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20AC\u4E2D", 2, narrow, 8, nullptr, &used_default),
            2);
  EXPECT_EQ(std::string(narrow, 2), "\x80?");
  EXPECT_TRUE(used_default);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9", -1, narrow, 8, nullptr, nullptr), 3);
  EXPECT_STREQ(narrow, "\xC3\xA9");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 1, narrow, 8, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
