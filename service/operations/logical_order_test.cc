#include "service/operations/logical_order.h"

#include <gtest/gtest.h>

namespace service {
namespace {

TEST(LogicalOrder, NumbersByValueLettersWithoutCase) {
  const struct {
    std::u16string_view a, b;
    int order;
  } rows[] = {
      {u"file9.txt", u"file10.txt", -1},  // by the number, not the digit
      {u"File10", u"file9", 1},           // case does not count
      {u"a", u"A", 0},
      {u"doc007", u"doc7", 0},  // leading zeros do not count
      {u"doc", u"doc1", -1},    // a prefix first
      {u"v1.10", u"v1.9", 1},   // each run on its own
      {u"x 2", u"x10", -1},     // the space orders before digits
      {u"", u"", 0},
      {u"99999999999999999999", u"100000000000000000000", -1},  // longer than any integer
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.a.begin(), row.a.end()) + " vs " +
                 std::string(row.b.begin(), row.b.end()));
    EXPECT_EQ(CompareLogically(row.a, row.b), row.order);
    EXPECT_EQ(CompareLogically(row.b, row.a), -row.order);
  }
}

}  // namespace
}  // namespace service
