/*
 * Checks which action command lines are accepted and how a menu is written as text. The first test
 * goes through ParseCommandLine, as the program does, so it covers the order of the checks there
 * as well as the action commands' own parser. The second builds its menu by hand and needs no
 * namespace.
 */
#include "emulator/action_commands.h"

#include <gtest/gtest.h>

namespace emulator {
namespace {

TEST(ActionCommands, ArgumentsAreCheckedBeforeAnythingRuns) {
  struct Row {
    std::vector<std::string> args;
    std::string error;  // empty: parses
  };
  const Row rows[] = {
      {{"menu", "/a", "/b"}, ""},
      {{"menu", "--background", "/docs"}, ""},
      {{"menu"}, "menu needs a PATH"},
      {{"menu", "--background", "/a", "/b"}, "menu --background takes one FOLDER"},
      {{"exec", "/a", "--verb", "delete"}, ""},
      {{"exec", "/a"}, "exec needs either --verb VERB or --caption TEXT"},
      {{"exec", "/a", "--verb", "x", "--caption", "y"},
       "exec needs either --verb VERB or --caption TEXT"},
      {{"rename", "/a"}, "rename needs a PATH and a NEWNAME"},
      {{"rm", "/a", "--verb", "x"}, "--verb and --caption belong to exec"},
      {{"mkdir", "/docs", "Plans", "more"}, "mkdir needs a PARENT folder and may take a NAME"},
      {{"mkdir", "--background", "/docs"}, "--background belongs to menu and exec"},
      {{"ls", "--verb", "x"}, "--background, --verb and --caption belong to menu and exec"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front() + " " + row.error);
    // A fresh string for each row: an accepted line must leave it empty, and a refused one must
    // both fill it and return nullopt.
    std::string error;
    const std::optional<Invocation> invocation = ParseCommandLine(row.args, error);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(invocation.has_value(), row.error.empty());
  }
  std::string error;
  // The PATH becomes the two names docs and a.txt, while NEWNAME is kept as a plain name and not
  // split into a path.
  const std::optional<Invocation> renamed =
      ParseCommandLine(std::vector<std::string>{"rename", "/docs/a.txt", "b.txt"}, error);
  ASSERT_TRUE(renamed) << error;
  EXPECT_EQ(renamed->command.paths, (std::vector<ItemPath>{{u"docs", u"a.txt"}}));
  EXPECT_EQ(renamed->command.name, u"b.txt");
}

TEST(ActionCommands, TheMenuReadsAsTheFileManagerShowsIt) {
  MenuEntryShown open{.caption = u"&Open", .verb = u"open", .is_default = true};
  MenuEntryShown line{.separator = true};
  // Checked with radio prints (*); checked alone, as in column below, prints [x]. Submenu entries
  // are indented by two more spaces.
  MenuEntryShown draft{
      .caption = u"Draft", .verb = u"Tarn.State.Draft", .checked = true, .radio = true};
  // The tab before the shortcut prints as one space.
  MenuEntryShown released{.caption = u"Released\tCtrl+R", .disabled = true};
  MenuEntryShown state{.caption = u"&State", .submenu = {draft, released}};
  MenuEntryShown remove{.caption = u"&Delete", .verb = u"delete", .bitmap = true};
  MenuEntryShown column{.caption = u"A && B \U0001F600", .checked = true, .bar_break = true};
  MenuShown menu{.entries = {open, line, state, remove, column}};
  EXPECT_EQ(MenuText(menu),
            "    &Open  (default)  [open]\n"
            "--------\n"
            "    &State >\n"
            "  (*) Draft  [Tarn.State.Draft]\n"
            "      Released Ctrl+R  (disabled)\n"
            "    [img] &Delete  [delete]\n"
            "| [x] A && B \U0001F600\n");
  // A failing query result adds a warning although the entries are still there.
  menu.query_result = E_FAIL;
  EXPECT_NE(MenuText(menu).find("more entries than the command ids"), std::string::npos);
  EXPECT_EQ(MenuText({}), "(an empty menu)\n");
}

}  // namespace
}  // namespace emulator
