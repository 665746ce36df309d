#include "platform/text.h"

#include <gtest/gtest.h>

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

}  // namespace
