/*
 * Runs ls, tree and stat against a fake session whose folders and items are keyed by path, and
 * compares what reaches the two output streams with the expected text, JSON or JSON lines. The
 * fixture sets up three nested folders; a test adds or erases entries before its run to reach the
 * case it wants. Many expected outputs are written out whole, so a change of spacing, key order or
 * escaping in the reports shows up here. The last test needs no session and checks how attribute
 * bits are named.
 */
#include "emulator/commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "emulator/command_reports.h"
#include "emulator/testdata/fake_session.h"
#include "platform/message_table.h"
#include "platform/text.h"

namespace emulator {
namespace {

class CommandsTest : public testing::Test {
 protected:
  // A folder can be opened because its full path has an entry of its own, apart from its place
  // among its parent's items. The 4 in these listings is what the expected outputs show as the
  // details view.
  CommandsTest() {
    session_.listings[u"/"] = {u"", 4, {FakeFolder(u"docs"), FakeFile(u"read me.txt")}};
    session_.listings[u"/docs"] = {u"", 4, {FakeFolder(u"empty")}};
    session_.listings[u"/docs/empty"] = {u"This folder is empty.", 4, {}};
  }

  // Empties both streams first, so a test can call it repeatedly and judge the last run alone. The
  // output options not passed here keep their defaults: no JSON lines, no interruption and no
  // progress line.
  int Run(CommandKind kind, ItemPath path, bool json = false,
          std::optional<unsigned> depth = std::nullopt) {
    out_.str("");
    err_.str("");
    Command command{kind, std::move(path), depth};
    return RunBrowseCommand(command, session_, {out_, err_, json});
  }

  FakeSession session_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// An empty path is the root. Columns are as wide as their longest cell plus two spaces: "read
// me.txt" has 11 characters, so KIND starts at column 13, counting from 0.
TEST_F(CommandsTest, ListPrintsATableAndASummary) {
  ASSERT_EQ(Run(CommandKind::kList, {}), kExitSuccess);
  EXPECT_EQ(out_.str(),
            "NAME         KIND    ATTRIBUTES  PARSING NAME\n"
            "docs         folder  0xB0000108  Z:\\ws\\docs\n"
            "read me.txt  file    0x00000037  Z:\\ws\\read me.txt\n"
            "2 items, details view\n");
  EXPECT_EQ(err_.str(), "");
}

// The empty text stands in place of the table, its heading and the summary line.
TEST_F(CommandsTest, EmptyFolderShowsItsEmptyText) {
  ASSERT_EQ(Run(CommandKind::kList, {u"docs", u"empty"}), kExitSuccess);
  EXPECT_EQ(out_.str(), "(empty: This folder is empty.)\n");
}

// JSON gives the attributes in decimal: 2952790280 is the 0xB0000108 of the text table.
// Backslashes are escaped twice in the expected text, once for JSON and once for C++.
TEST_F(CommandsTest, ListAsJsonHasPathEmptyTextAndItems) {
  ASSERT_EQ(Run(CommandKind::kList, {u"docs"}, true), kExitSuccess);
  EXPECT_EQ(out_.str(),
            "{\n"
            "  \"path\": \"/docs\",\n"
            "  \"viewMode\": \"details\",\n"
            "  \"emptyText\": \"\",\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"name\": \"empty\",\n"
            "      \"folder\": true,\n"
            "      \"attributes\": 2952790280,\n"
            "      \"parsingName\": \"Z:\\\\ws\\\\empty\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

// Text output goes through WalkTree and TreePrinter. For /docs/empty the printer passes level 2
// (two path parts less the root's none), which indents the empty text below the folder's own line.
TEST_F(CommandsTest, TreeDrawsEveryLevel) {
  ASSERT_EQ(Run(CommandKind::kTree, {}), kExitSuccess);
  EXPECT_EQ(out_.str(),
            "/\n"
            "├── docs/\n"
            "│   └── empty/\n"
            "│           (empty: This folder is empty.)\n"
            "└── read me.txt\n");
}

// One level means that the root alone is listed. The call count shows that docs was not opened at
// all, rather than opened and left out of the drawing.
TEST_F(CommandsTest, TreeStopsAtItsDepth) {
  ASSERT_EQ(Run(CommandKind::kTree, {}, false, 1), kExitSuccess);
  EXPECT_EQ(out_.str(), "/\n├── docs/\n└── read me.txt\n");
  EXPECT_EQ(session_.list_calls, 1);
}

// Plain JSON takes the other branch, which collects the whole tree with ListTree before printing.
// The opened folder carries its item's keys and then its listing's, with "items" present even when
// it is empty.
TEST_F(CommandsTest, TreeAsJsonNestsOpenedFolders) {
  ASSERT_EQ(Run(CommandKind::kTree, {u"docs"}, true), kExitSuccess);
  EXPECT_EQ(out_.str(),
            "{\n"
            "  \"path\": \"/docs\",\n"
            "  \"viewMode\": \"details\",\n"
            "  \"emptyText\": \"\",\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"name\": \"empty\",\n"
            "      \"folder\": true,\n"
            "      \"attributes\": 2952790280,\n"
            "      \"parsingName\": \"Z:\\\\ws\\\\empty\",\n"
            "      \"viewMode\": \"details\",\n"
            "      \"emptyText\": \"This folder is empty.\",\n"
            "      \"items\": []\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

// The flag is set before the walk starts, so not even the root is listed. Its path line is missing
// too, because TreePrinter writes that line from Listed, once a listing has arrived.
TEST_F(CommandsTest, TreeStopsWhenInterrupted) {
  std::atomic<bool> interrupted = true;
  Command command{CommandKind::kTree, {}, std::nullopt};
  EXPECT_EQ(
      RunBrowseCommand(command, session_, {.out = out_, .err = err_, .interrupted = &interrupted}),
      kExitFailure);
  EXPECT_EQ(session_.list_calls, 0);
  EXPECT_EQ(out_.str(), "");
  EXPECT_NE(err_.str().find("interrupted"), std::string::npos);
}

// The six display names follow the order of stat's labels, from normal to in folder, for parsing;
// the fifth differs, so a mix-up of that one shows. The info tip is left unset for the tests to
// fill in.
ItemDetails SampleDetails() {
  ItemDetails details;
  details.summary = FakeFile(u"read me.txt");
  details.display_names = {u"read me.txt", u"read me.txt",         u"read me.txt",
                           u"read me.txt", u"Z:\\ws\\read me.txt", u"read me.txt"};
  details.valid = true;
  details.item_id = {0x08, 0x00, 0x7C, 0x3A, 0xA9, 0xBA, 0xC4, 0xD3};
  details.record = ItemRecord{false, 0x37, u"1", u"read me.txt", u"", -1, false, u"t-1"};
  return details;
}

// Two empty values print differently: a missing info tip as "(none)", an empty icon path as
// nothing after its padded label. The attributes spell out 0x37 as 0x20 + 0x10 + 0x04 + 0x02 +
// 0x01, highest bit first.
TEST_F(CommandsTest, StatShowsEveryFact) {
  session_.items[u"/read me.txt"] = SampleDetails();
  ASSERT_EQ(Run(CommandKind::kStat, {u"read me.txt"}), kExitSuccess);
  EXPECT_EQ(out_.str(),
            "path                      /read me.txt\n"
            "name                      read me.txt\n"
            "kind                      file\n"
            "attributes                0x00000037 (CANDELETE CANRENAME CANLINK CANMOVE CANCOPY)\n"
            "valid                     yes\n"
            "info tip                  (none)\n"
            "display names\n"
            "  normal                  read me.txt\n"
            "  in folder               read me.txt\n"
            "  for editing             read me.txt\n"
            "  for address bar         read me.txt\n"
            "  for parsing             Z:\\ws\\read me.txt\n"
            "  in folder, for parsing  read me.txt\n"
            "item id                   08 00 7C 3A A9 BA C4 D3 (8 bytes)\n"
            "record\n"
            "  deleted                 no\n"
            "  attributes              0x00000037\n"
            "  id                      1\n"
            "  name                    read me.txt\n"
            "  icon path               \n"
            "  icon index              -1\n"
            "  icon not cached         no\n"
            "  tarn id                 t-1\n");
}

TEST_F(CommandsTest, StatAsJsonCarriesTheRecordOrNull) {
  ItemDetails details = SampleDetails();
  details.info_tip = u"Size: 3 bytes";
  session_.items[u"/read me.txt"] = details;
  // Reset after the first copy was stored, so the file keeps its record and docs gets the same
  // details without one.
  details.record.reset();
  session_.items[u"/docs"] = details;

  ASSERT_EQ(Run(CommandKind::kStat, {u"read me.txt"}, true), kExitSuccess);
  std::string json = out_.str();
  EXPECT_NE(json.find("\"infoTip\": \"Size: 3 bytes\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"itemId\": \"08 00 7C 3A A9 BA C4 D3\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"forParsing\": \"Z:\\\\ws\\\\read me.txt\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"tarnId\": \"t-1\""), std::string::npos) << json;

  ASSERT_EQ(Run(CommandKind::kStat, {u"docs"}, true), kExitSuccess);
  EXPECT_NE(out_.str().find("\"record\": null"), std::string::npos) << out_.str();
}

// The folder /docs exists but has no such item, which gives the plain failure code and not the one
// for an unreadable folder. The reason is taken from the platform's text, and without verbose
// style no HRESULT follows it.
TEST_F(CommandsTest, FailureSaysWhatFailedWithTheHresult) {
  EXPECT_EQ(Run(CommandKind::kList, {u"docs", u"missing"}), kExitFailure);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "tarn-shell-emulator: ls /docs/missing: no item \"missing\": " +
                            platform::Utf16ToUtf8(
                                platform::FailureText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))) +
                            "\n");
}

// The expected document is built from a failure made here, so context, wording and code must all
// match. With JSON on, the line on the error stream is still written.
TEST_F(CommandsTest, FailureAsJsonIsItsReport) {
  EXPECT_EQ(Run(CommandKind::kStat, {u"gone"}, true), kExitFailure);
  const Failure not_found(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"no item \"gone\"");
  EXPECT_EQ(out_.str(), JsonOf(FailureReport("stat /gone", not_found)));
  EXPECT_NE(err_.str(), "");
}

TEST_F(CommandsTest, FailureInsideATreeFailsTheTreeAfterWhatItShowed) {
  // The item "empty" stays in the listing of /docs, so its line is drawn before opening it fails.
  // The walk goes down before it goes on, so "read me.txt", which comes after docs, is not
  // reached.
  session_.listings.erase(u"/docs/empty");
  EXPECT_EQ(Run(CommandKind::kTree, {}), kExitFailure);
  // The tree is written as it is walked: up to the folder that failed.
  EXPECT_EQ(out_.str(), "/\n\u251c\u2500\u2500 docs/\n\u2502   \u2514\u2500\u2500 empty/\n");
  EXPECT_NE(err_.str().find("no item \"empty\""), std::string::npos);
}

// Lines of a tree come in walking order: docs, what it holds, then its sibling. A failure is also
// one line on the results stream. One row fails, so the exit code differs between rows and the
// output alone is compared.
TEST_F(CommandsTest, JsonLinesWriteAnObjectALine) {
  const struct {
    CommandKind kind;
    ItemPath path;
    std::string lines;
  } rows[] = {
      {CommandKind::kList,
       {u"docs"},
       "{\"path\": \"/docs/empty\", \"name\": \"empty\", \"folder\": true, \"attributes\": "
       "2952790280, \"parsingName\": \"Z:\\\\ws\\\\empty\"}\n"},
      {CommandKind::kTree,
       {},
       "{\"path\": \"/docs\", \"name\": \"docs\", \"folder\": true, \"attributes\": 2952790280, "
       "\"parsingName\": \"Z:\\\\ws\\\\docs\"}\n"
       "{\"path\": \"/docs/empty\", \"name\": \"empty\", \"folder\": true, \"attributes\": "
       "2952790280, \"parsingName\": \"Z:\\\\ws\\\\empty\"}\n"
       "{\"path\": \"/read me.txt\", \"name\": \"read me.txt\", \"folder\": false, "
       "\"attributes\": 55, \"parsingName\": \"Z:\\\\ws\\\\read me.txt\"}\n"},
      {CommandKind::kList,
       {u"gone"},
       "{\"error\": {\"context\": \"ls /gone\", \"what\": \"no item \\\"gone\\\"\", \"hresult\": "
       "\"0x80070002\", \"name\": \"ERROR_FILE_NOT_FOUND\", \"call\": null, \"text\": \"The "
       "system cannot find the file specified.\", \"unreadableFolder\": false}}\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lines);
    out_.str("");
    Command command{row.kind, row.path, std::nullopt};
    // Both flags are set, as --json-lines comes with JSON; json_lines is tested first and keeps
    // the tree out of the ListTree branch.
    RunBrowseCommand(command, session_,
                     {.out = out_, .err = err_, .json = true, .json_lines = true});
    EXPECT_EQ(out_.str(), row.lines);
  }
}

TEST(AttributeNames, NamesEveryBitHighestFirst) {
  struct Row {
    DWORD attributes;
    const char* names;
  };
  // Leftover bits are joined into one hex word after the names: 0x20000680 is FOLDER (0x20000000)
  // and the rest, 0x00000680. No bits give an empty string.
  const Row rows[] = {
      {0xB0000108, "HASSUBFOLDER FOLDER FILESYSANCESTOR DROPTARGET STORAGE"},
      {0x40100037, "FILESYSTEM NONENUMERATED CANDELETE CANRENAME CANLINK CANMOVE CANCOPY"},
      {0x00400000, "STREAM"},
      {0x20000680, "FOLDER 0x00000680"},  // bits without a name
      {0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.names);
    EXPECT_EQ(AttributeNames(row.attributes), row.names);
  }
}

}  // namespace
}  // namespace emulator
