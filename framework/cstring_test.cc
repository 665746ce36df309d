#include "framework/cstring.h"

#include <gtest/gtest.h>

namespace {

TEST(CString, ComparesOrdinallyAndConcatenates) {
  CString text(u"ab");
  text += u"c";
  text += CString(u"d");
  text += u'e';
  EXPECT_EQ(text, u"abcde");
  EXPECT_EQ(text.GetLength(), 5);
  EXPECT_LT(CString(u"B"), CString(u"a"));                // code units, not letters
  EXPECT_LT(CString(u"\U0001F600"), CString(u"\uFFFD"));  // surrogates sort below U+FFFD
  EXPECT_EQ(CString(u"a") + CString(u"b"), u"ab");
}

TEST(CString, NullTextIsEmpty) {
  const CString text(static_cast<LPCWSTR>(nullptr));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(text)), u"");
}

TEST(CString, ConversionStopsAtAnEmbeddedNul) {
  const CString text(std::u16string(u"ab\0cd", 5));
  EXPECT_EQ(text.GetLength(), 5);
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(text)), u"ab");
}

}  // namespace
