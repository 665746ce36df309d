/*
 * Checks StrCmpLogicalW first on pairs with a known order, each tried both ways round, and then as
 * the ordering of a sort over names with digits at the start, middle and end.
 */
#include "platform/string_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

TEST(StrCmpLogicalW, NumbersCompareByValue) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    int order;
  } rows[] = {
      {u"file9", u"file10", -1},
      {u"File10", u"file9", 1},  // case does not count
      {u"a", u"A", 0},
      {u"doc007", u"doc7", 0},  // nor leading zeros
      {u"doc", u"doc1", -1},    // a prefix first
      {u"v1.10", u"v1.9", 1},   // each run on its own
      {u"x 2", u"x10", -1},     // a space before a digit
      {u"n0", u"n00", 0},
      {u"", u"", 0},
      {u"99999999999999999999", u"100000000000000000000", -1},  // beyond every integer
      {nullptr, u"", -1},
      {nullptr, nullptr, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.a ? row.a : u"(null)") + " vs " +
                 platform::Utf16ToUtf8(row.b ? row.b : u"(null)"));
    EXPECT_EQ(StrCmpLogicalW(row.a, row.b), row.order);
    // Swapping the arguments must flip the sign, which also brings the nulls to the other side.
    EXPECT_EQ(StrCmpLogicalW(row.b, row.a), -row.order);
  }
}

TEST(StrCmpLogicalW, SortsNamesAsTheShellLists) {
  std::vector<std::u16string> names = {u"string20", u"st20ring", u"20string",
                                       u"string3",  u"st3ring",  u"3string",
                                       u"string2",  u"st2ring",  u"2string"};
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    // Equal names answer false, as the strict ordering of std::sort requires.
    return StrCmpLogicalW(a.c_str(), b.c_str()) < 0;
  });
  // Digits sort before letters, so "st20ring" precedes "string2": at the third character, "2" is
  // below "R".
  const std::vector<std::u16string> expected = {u"2string", u"3string", u"20string",
                                                u"st2ring", u"st3ring", u"st20ring",
                                                u"string2", u"string3", u"string20"};
  EXPECT_EQ(names, expected);
}

}  // namespace
