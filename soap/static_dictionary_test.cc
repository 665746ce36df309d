#include "soap/static_dictionary.h"

#include <gtest/gtest.h>

namespace soap {
namespace {

TEST(StaticDictionaryTest, LooksUpBothWays) {
  EXPECT_EQ(std::optional<std::string_view>("mustUnderstand"), StaticDictionaryString(0));
  EXPECT_EQ(std::optional<std::string_view>("Envelope"), StaticDictionaryString(2));
  EXPECT_EQ(std::optional<std::string_view>(""), StaticDictionaryString(162));
  EXPECT_EQ(std::optional<std::string_view>("detail"), StaticDictionaryString(972));
  EXPECT_EQ(std::optional<std::uint32_t>(2), StaticDictionaryId("Envelope"));
  EXPECT_EQ(std::optional<std::uint32_t>(882),
            StaticDictionaryId("http://www.w3.org/2001/XMLSchema-instance"));
}

TEST(StaticDictionaryTest, AnswersNothingOutsideTheTable) {
  EXPECT_EQ(std::nullopt, StaticDictionaryString(1));    // odd ids are the session's
  EXPECT_EQ(std::nullopt, StaticDictionaryString(974));  // past the last string
  EXPECT_EQ(std::nullopt, StaticDictionaryId("envelope"));
}

TEST(StaticDictionaryTest, EveryStringMapsBackToItsId) {
  for (std::uint32_t id = 0; StaticDictionaryString(id); id += 2) {
    SCOPED_TRACE(id);
    EXPECT_EQ(id, StaticDictionaryId(*StaticDictionaryString(id)));
  }
}

}  // namespace
}  // namespace soap
