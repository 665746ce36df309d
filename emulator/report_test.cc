/*
 * Hand-made listings, trees, item details and failures go through the report builders, and the
 * results are rendered with TextOf and JsonOf. One test walks a report's facts and looks them up
 * in both renderings. The other report tests compare exact output or chosen lines of it, so a
 * changed layout, label or key order shows up here. DisplayWidth, which the table columns rest on,
 * has a test of its own.
 */
#include "emulator/report.h"

#include <gtest/gtest.h>

#include "emulator/command_reports.h"
#include "emulator/display_width.h"
#include "emulator/json_writer.h"
#include "emulator/testdata/fake_session.h"
#include "platform/shell_view.h"
#include "platform/text.h"

namespace emulator {
namespace {

// Gives a leaf as the document is expected to write it, quoting text with JsonQuote so that
// escapes match. The default is meant for kNone; records and lists would land there too, so the
// caller handles those kinds first.
std::string JsonForm(const Value& leaf) {
  switch (leaf.kind()) {
    case Value::Kind::kText:
      return JsonQuote(leaf.string());
    case Value::Kind::kNumber:
      return std::to_string(leaf.number());
    case Value::Kind::kFlag:
      return leaf.flag() ? "true" : "false";
    default:
      return "null";
  }
}

// Every fact of `record` is in the JSON document under its key with its value, and every fact
// the text shows (labelled, inside labelled records) is in the text in its text form.
void ExpectFactsShown(const Value& record, bool in_text, const std::string& json,
                      const std::string& text) {
  for (const Fact& fact : record.facts()) {
    SCOPED_TRACE(fact.key);
    // A record without a label hides what is inside it, whatever labels its own facts have, so
    // this is passed down through the recursion.
    const bool shown = in_text && !fact.label.empty();
    const std::string key = JsonQuote(platform::Utf8ToUtf16(fact.key)) + ": ";
    switch (fact.value.kind()) {
      case Value::Kind::kRecord:
        EXPECT_NE(json.find(key + "{"), std::string::npos) << json;
        ExpectFactsShown(fact.value, shown, json, text);
        break;
      case Value::Kind::kList:
        EXPECT_NE(json.find(key + "["), std::string::npos) << json;
        for (const Value& item : fact.value.items()) ExpectFactsShown(item, shown, json, text);
        break;
      default:
        EXPECT_NE(json.find(key + JsonForm(fact.value)), std::string::npos) << json;
        // An empty text form is found in any string, so a value with no text passes here.
        if (shown) {
          EXPECT_NE(text.find(fact.value.text()), std::string::npos) << text;
        }
    }
  }
}

void ExpectBothFormsAgree(const Report& report) {
  // Verbose, because the plain text of a failure leaves out its code, symbolic name and call,
  // which are looked up like other facts.
  ExpectFactsShown(report.value, true, JsonOf(report), TextOf(report, {.verbose = true}));
}

// Built from the innermost folder outwards, since a parent takes its subtrees as values. Subtrees
// follow the order of the items, with a blank one in a file's place: the root lists docs and read
// me.txt, so subtrees[0] is docs, and subtrees[0] of that is the folder that lists nothing.
FolderTree SampleTree() {
  FolderTree empty{{u"Nothing here.", FVM_DETAILS, {}}, {}, true};
  FolderTree docs{
      {u"", FVM_LIST, {FakeFolder(u"empty"), FakeFile(u"caf\u00e9.txt")}}, {empty, {}}, true};
  return {{u"", FVM_DETAILS, {FakeFolder(u"docs"), FakeFile(u"read me.txt")}}, {docs, {}}, true};
}

// Without the record, info_tip stays unset as well, so the two variants cover an item with these
// facts and one lacking them.
ItemDetails SampleDetails(bool with_record) {
  ItemDetails details;
  details.summary = FakeFile(u"read me.txt");
  details.display_names = {u"read me",           u"read me.txt",         u"read me.txt (edit)",
                           u"Tarn\\read me.txt", u"Z:\\ws\\read me.txt", u"read me.txt"};
  details.valid = true;
  details.item_id = {0x06, 0x00, 0x7C, 0x3A, 0x00, 0x00};
  if (with_record) {
    details.info_tip = u"Size: 3 bytes";
    details.record =
        ItemRecord{true, 0x40000037, u"17", u"read me.txt", u"Z:\\i.ico", -3, true, u"t-17"};
  }
  return details;
}

TEST(Report, TextAndJsonShowTheSameFacts) {
  const FolderTree tree = SampleTree();
  const struct {
    const char* name;
    Report report;
  } rows[] = {
      {"a listing", ListingReport({u"docs"}, tree.subtrees[0].listing)},
      {"an empty listing",
       ListingReport({u"docs", u"empty"}, tree.subtrees[0].subtrees[0].listing)},
      {"a tree", TreeReport({}, tree)},
      {"an item with its record", DetailsReport({u"read me.txt"}, SampleDetails(true))},
      {"an item without one", DetailsReport({u"read me.txt"}, SampleDetails(false))},
      {"a named failure",
       FailureReport("ls /x", Failure(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"no item"))},
      {"a failure without a name", FailureReport("", Failure(MakeHresult(0x803D0016), u""))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectBothFormsAgree(row.report);
  }
}

TEST(Report, AFailureCarriesItsCodeNameAndText) {
  // A code the system has no text for, so that the text is the one every program falls back to.
  const Report report =
      FailureReport("ls /docs", Failure(SELFREG_E_CLASS, u"the view of /docs could not be read"));
  EXPECT_EQ(TextOf(report), "ls /docs: the view of /docs could not be read: IDispatch error #1\n");
  // The suffix ends after the name because this failure has no call; with one, FailureLine would
  // go on with a comma and the call.
  EXPECT_EQ(TextOf(report, {.verbose = true}),
            "ls /docs: the view of /docs could not be read: IDispatch error #1 (0x80040201 "
            "SELFREG_E_CLASS)\n");
  // Compared as a whole, which also fixes the order of the keys, the indentation and the final
  // line feed.
  EXPECT_EQ(JsonOf(report),
            "{\n"
            "  \"error\": {\n"
            "    \"context\": \"ls /docs\",\n"
            "    \"what\": \"the view of /docs could not be read\",\n"
            "    \"hresult\": \"0x80040201\",\n"
            "    \"name\": \"SELFREG_E_CLASS\",\n"
            "    \"call\": null,\n"
            "    \"text\": \"IDispatch error #1\",\n"
            "    \"unreadableFolder\": false\n"
            "  }\n"
            "}\n");

  const Report unnamed = FailureReport("", Failure(MakeHresult(0x803D0016), u""));
  // An empty context and an empty what add no colon, so the line starts with the text itself. The
  // verbose form repeats the code, once from the fallback text and once from the suffix.
  EXPECT_EQ(TextOf(unnamed), "Unknown error 0x803D0016\n");
  EXPECT_EQ(TextOf(unnamed, {.verbose = true}), "Unknown error 0x803D0016 (0x803D0016)\n");
  EXPECT_NE(JsonOf(unnamed).find("\"name\": null"), std::string::npos);
}

TEST(Report, ATableFitsItsWidestCellAndNonAsciiNames) {
  Listing listing{u"", FVM_ICON, {FakeFile(u"\u00e9t\u00e9"), FakeFile(u"a")}};
  // The first name takes 3 columns though it is 5 bytes long, so it gets 1 blank to reach the 4 of
  // NAME and 2 more as the gap. KIND is 6 wide although both items are files: a flag's column
  // makes room for the longer of its two words, here "folder".
  EXPECT_EQ(TextOf(ListingReport({}, listing)),
            "NAME  KIND    ATTRIBUTES  PARSING NAME\n"
            "\u00e9t\u00e9   file    0x00000037  Z:\\ws\\\u00e9t\u00e9\n"
            "a     file    0x00000037  Z:\\ws\\a\n"
            "2 items, icons view\n");
}

TEST(DisplayWidth, CountsTheColumnsATerminalGivesEachCharacter) {
  // Widths are in terminal columns, not bytes or code points. The East Asian row is 3 characters
  // of 2 columns plus 4 of ASCII, so 10; the emoji row is 2 + 1 + 2 = 5. A combining accent adds
  // nothing, and a stray byte counts as one column.
  const struct {
    const char* name;
    const char* text;
    size_t width;
  } rows[] = {
      {"ASCII", "read me.txt", 11},
      {"ASCII with controls, which take no column", "a\tb\x7f", 2},
      {"Latin with an accent", "R\u00e9sum\u00e9", 6},
      {"a combining accent", "Re\u0301sume\u0301", 6},
      {"East Asian wide characters", "\u65e5\u672c\u8a9e.txt", 10},
      {"an emoji", "\U0001F600 ok", 5},
      {"a byte that starts no character", "a\xff", 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DisplayWidth(row.text), row.width);
  }
}

TEST(Report, ATableLinesUpWideCharacters) {
  Listing listing{u"", FVM_ICON, {FakeFile(u"\u65e5\u672c.txt"), FakeFile(u"\U0001F600")}};
  // The first name is 2 * 2 + 4 = 8 columns wide and sets the column. The emoji fills 2 of them,
  // so 6 blanks of padding and 2 of gap follow it.
  EXPECT_EQ(TextOf(ListingReport({}, listing)),
            "NAME      KIND    ATTRIBUTES  PARSING NAME\n"
            "\u65e5\u672c.txt  file    0x00000037  Z:\\ws\\\u65e5\u672c.txt\n"
            "\U0001F600        file    0x00000037  Z:\\ws\\\U0001F600\n"
            "2 items, icons view\n");
}

TEST(Report, ATextOfSeveralLinesGoesOnUnderItsFirst) {
  ItemDetails details = SampleDetails(false);
  details.info_tip = u"Type: Text Document\nSize: 3 bytes";
  const std::string text = TextOf(DetailsReport({u"read me.txt"}, details));
  // Both lines start at the column ValueColumn finds, two past the widest label of the whole
  // report, so a longer label anywhere in it moves these blanks.
  EXPECT_NE(text.find("info tip                  Type: Text Document\n"
                      "                          Size: 3 bytes\n"),
            std::string::npos)
      << text;
}

TEST(Report, ColourMarksFolderNamesOnlyWhereAsked) {
  const FolderTree tree = SampleTree();
  // The escapes enclose the name alone. In the table the padding comes after the reset, so the
  // columns stay where they are without colour; in the tree the slash, which is the folder flag's
  // text, stays plain.
  const struct {
    const char* name;
    Report report;
    std::string plain;
    std::string coloured;
  } rows[] = {
      {"a table", ListingReport({}, tree.listing),
       "docs         folder  0xB0000108  Z:\\ws\\docs\n",
       "\x1b[01;34mdocs\x1b[0m         folder  0xB0000108  Z:\\ws\\docs\n"},
      {"a tree", TreeReport({}, tree), "\u251c\u2500\u2500 docs/\n",
       "\u251c\u2500\u2500 \x1b[01;34mdocs\x1b[0m/\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string plain = TextOf(row.report);
    const std::string coloured = TextOf(row.report, {.color = true});
    EXPECT_NE(plain.find(row.plain), std::string::npos) << plain;
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
    EXPECT_NE(coloured.find(row.coloured), std::string::npos) << coloured;
    // Files stay plain.
    EXPECT_NE(coloured.find("read me.txt"), std::string::npos);
    // A colour sequence ends in "m", so that letter right before the name would mean the file had
    // been painted.
    EXPECT_EQ(coloured.find("m"
                            "read me.txt"),
              std::string::npos)
        << coloured;
  }
}

}  // namespace
}  // namespace emulator
