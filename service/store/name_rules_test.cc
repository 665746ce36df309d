/*
 * Pins down the name rules with values on both sides of each limit. One table drives ValidateName
 * through valid and invalid names, and two shorter tests cover the path length and the numbering
 * of taken names.
 */
#include "service/store/name_rules.h"

#include <gtest/gtest.h>

namespace service {
namespace {

TEST(NameRules, ValidatesNamesAsAWindowsFileSystemDoes) {
  struct Row {
    const char* case_name;
    std::u16string name;
    bool valid;
  };
  // The row with a NUL character passes its length, 3: built from the literal alone, the string
  // would end at the zero and be "a", a valid name.
  const Row rows[] = {
      {"plain", u"report.txt", true},
      {"non-Latin", u"\u041e\u0442\u0447\u0451\u0442 \u5831\u544a.md", true},
      {"dot file", u".hidden", true},
      {"leading space", u" notes", true},
      {"255 characters", std::u16string(255, u'a'), true},
      {"device name inside a longer word", u"CONSOLE", true},
      {"port zero", u"COM0", true},
      {"port ten", u"LPT10", true},
      {"empty", u"", false},
      {"256 characters", std::u16string(256, u'a'), false},
      {"backslash", u"a\\b", false},
      {"slash", u"a/b", false},
      {"colon", u"a:b", false},
      {"star", u"a*b", false},
      {"question mark", u"a?b", false},
      {"quotation mark", u"a\"b", false},
      {"less than", u"a<b", false},
      {"greater than", u"a>b", false},
      {"bar", u"a|b", false},
      {"control character", u"a\tb", false},
      {"NUL character", std::u16string(u"a\0b", 3), false},
      {"trailing dot", u"report.", false},
      {"trailing space", u"report ", false},
      {"dot", u".", false},
      {"dot dot", u"..", false},
      {"CON", u"CON", false},
      {"nul in lower case", u"nul", false},
      {"COM1", u"COM1", false},
      {"device with extension", u"com1.txt", false},
      {"device with space before extension", u"AUX .log", false},
      {"LPT9", u"LPT9", false},
      {"superscript port", u"COM\u00B9", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.case_name);
    const Status status = ValidateName(row.name);
    EXPECT_EQ(status.ok(), row.valid) << status.message();
    if (!row.valid) {
      EXPECT_EQ(status.code(), StatusCode::kInvalidName);
      EXPECT_FALSE(status.message().empty());
    }
  }
}

TEST(NameRules, LimitsFullPathsToFewerThanMaxPathCharacters) {
  auto path_of_length = [](std::size_t length) {
    // "Z:\" is three code units, so the rest is filled with length - 3 of them. A length below 3
    // would wrap around.
    return u"Z:\\" + std::u16string(length - 3, u'p');
  };
  // 259 characters and the terminator make 260, the value of MAX_PATH; one more no longer fits.
  EXPECT_TRUE(ValidatePathLength(path_of_length(259)).ok());
  EXPECT_EQ(ValidatePathLength(path_of_length(260)).code(), StatusCode::kInvalidName);
  EXPECT_EQ(ValidatePathLength(path_of_length(261)).code(), StatusCode::kInvalidName);
}

TEST(NameRules, NumbersTakenNamesBeforeTheExtension) {
  // The set holds upper-cased names, as UniqueName expects; an entry in lower case would never
  // match.
  const std::unordered_set<std::u16string> taken = {u"NEW FOLDER", u"NOTES.TXT", u"NOTES (2).TXT",
                                                    u".PROFILE"};
  EXPECT_EQ(UniqueName(u"Free", NameKind::kFolder, taken), u"Free");
  EXPECT_EQ(UniqueName(u"New folder", NameKind::kFolder, taken), u"New folder (2)");
  // Both "NOTES.TXT" and "NOTES (2).TXT" are taken, so the search goes on to 3.
  EXPECT_EQ(UniqueName(u"notes.txt", NameKind::kFile, taken), u"notes (3).txt");
  EXPECT_EQ(UniqueName(u".profile", NameKind::kFile, taken), u".profile (2)");
  // The same name as a folder has no extension, so the number goes to the end, and "NOTES.TXT (2)"
  // is free.
  EXPECT_EQ(UniqueName(u"Notes.txt", NameKind::kFolder, taken), u"Notes.txt (2)");
}

}  // namespace
}  // namespace service
