/*
 * Runs argument lists through ParseCommandLine and ParseShellCommand and checks either the fields
 * of the result or the exact error line. Successful parses are asserted before they are read, with
 * the parser's error as the failure message. Tables of rows cover the cases that differ only in
 * input and expected outcome. The last test covers path resolution and formatting on their own,
 * which the command tests above it rely on for their expected paths.
 */
#include "emulator/command_line.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace emulator {
namespace {

// Takes a vector so that a test can pass a braced list, from which a span parameter could not be
// built directly. The vector lives only for this call; the Invocation owns its strings, so it may
// outlast the arguments.
std::optional<Invocation> Parse(std::vector<std::string> args, std::string& error) {
  return ParseCommandLine(args, error);
}

TEST(CommandLine, ParsesCommandsPathsAndOptionsAnywhere) {
  std::string error;
  // The empty segment and the trailing slash drop out of the path, while the space stays:
  // "/docs//a b/" gives {docs, a b}. The line also mixes both value forms, "--depth 2" and
  // "--host=explorer".
  auto invocation =
      Parse({"tree", "--depth", "2", "/docs//a b/", "--json", "--host=explorer"}, error);
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->command.kind, CommandKind::kTree);
  EXPECT_EQ(invocation->command.path, (ItemPath{u"docs", u"a b"}));
  EXPECT_EQ(invocation->command.depth, 2u);
  EXPECT_TRUE(invocation->output.json);
  EXPECT_FALSE(invocation->output.json_lines);
  EXPECT_EQ(invocation->host, HostKind::kExplorer);

  // The class id is given in lower case and checked as a number, so letter case must not matter.
  // `ls` without a PATH yields the empty path, which is the namespace root.
  invocation = Parse({"--namespace", "{0f9ed8b2-ec5d-488e-8293-637b2c6d66be}", "ls"}, error);
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->command.kind, CommandKind::kList);
  EXPECT_TRUE(invocation->command.path.empty());
  ASSERT_TRUE(invocation->namespace_clsid);
  EXPECT_EQ(invocation->namespace_clsid->Data1, 0x0F9ED8B2u);
  EXPECT_EQ(invocation->host, HostKind::kShellEmulator);

  // After "--" a word is an operand even when it begins with dashes; before it, the same word
  // would be read as an option.
  invocation = Parse({"stat", "--", "--odd name"}, error);
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->command.path, ItemPath{u"--odd name"});
}

TEST(CommandLine, RunOptionsReachTheirFields) {
  std::string error;
  // Options stand on both sides of the command. Only --json-lines is given, yet `json` must come
  // out true as well.
  auto invocation = Parse({"--endpoint", "net.tcp://127.0.0.1:9/x", "--security=none", "ls",
                           "--json-lines", "--color", "--verbose"},
                          error);
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->service.endpoint, "net.tcp://127.0.0.1:9/x");
  EXPECT_EQ(invocation->service.security, ServiceSecurity::kNone);
  EXPECT_TRUE(invocation->output.json);
  EXPECT_TRUE(invocation->output.json_lines);
  EXPECT_EQ(invocation->output.color, ColorMode::kAlways);  // a bare --color, as ls takes it
  EXPECT_TRUE(invocation->output.verbose);

  // Options that were not given must leave their optionals empty rather than filled with a
  // default, since a present value takes the place of the registry's.
  invocation = Parse({"--color=never", "config"}, error);
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->command.kind, CommandKind::kConfig);
  EXPECT_EQ(invocation->output.color, ColorMode::kNever);
  EXPECT_FALSE(invocation->service.endpoint);
  EXPECT_FALSE(invocation->service.security);
  EXPECT_FALSE(invocation->output.verbose);

  // A bare --color takes no next word: "ls" stays the command.
  invocation = Parse({"--color", "ls"}, error);
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->command.kind, CommandKind::kList);
  EXPECT_EQ(Parse({"ls"}, error)->output.color, ColorMode::kAuto);
}

TEST(CommandLine, HelpAndVersionWinOverTheCommand) {
  struct Row {
    std::vector<std::string> args;
    CommandKind expected;
  };
  // Help and version win before or after the command, and ahead of its argument checks: `stat`
  // alone is a usage error, but "--version stat" parses.
  const Row rows[] = {
      {{"--help"}, CommandKind::kHelp}, {{"ls", "-h"}, CommandKind::kHelp},
      {{"help"}, CommandKind::kHelp},   {{"--version", "stat"}, CommandKind::kVersion},
      {{"shell"}, CommandKind::kShell}, {{"--host", "app", "shell"}, CommandKind::kShell},
  };
  for (const Row& row : rows) {
    // Needs at least one argument in each row, because front() of an empty vector is undefined.
    SCOPED_TRACE(row.args.front());
    std::string error;
    auto invocation = Parse(row.args, error);
    ASSERT_TRUE(invocation) << error;
    EXPECT_EQ(invocation->command.kind, row.expected);
  }
}

TEST(CommandLine, TheDialogsRunAsAnApplicationUnlessTheHostIsGiven) {
  std::string error;
  // With no --host, a dialog command changes the default host to the application; an explicit
  // --host wins over that, and `watch` keeps the emulator as host.
  auto invocation = Parse({"save-dialog", "--title", "Speichern", "--name", "a.txt", "/docs"}, error);
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->command.kind, CommandKind::kSaveDialog);
  EXPECT_EQ(invocation->host, HostKind::kApplication);
  EXPECT_EQ(invocation->command.title, u"Speichern");
  EXPECT_EQ(invocation->command.name, std::optional<std::u16string>(u"a.txt"));
  EXPECT_EQ(invocation->command.path, (ItemPath{u"docs"}));
  invocation = Parse({"--host", "explorer", "open-dialog", "/docs/a.txt"}, error);
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->host, HostKind::kExplorer);
  invocation = Parse({"watch", "--count", "3", "/docs"}, error);
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->host, HostKind::kShellEmulator);
  EXPECT_EQ(invocation->command.count, 3u);
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
  struct Row {
    std::vector<std::string> args;
    std::string error;
  };
  // Messages are compared whole, so rewording one in the parser means changing its row here. An
  // unknown option is reported without its value ("--colour=always" as --colour), and a number
  // must use up the whole word, so "2x" fails like "0".
  const Row rows[] = {
      {{}, "no command given"},
      {{"list"}, "unknown command \"list\""},
      {{"stat"}, "stat needs a PATH"},
      {{"stat", "/"}, "stat needs a PATH below the namespace root"},
      {{"ls", "--depth", "2"}, "--depth belongs to tree"},
      {{"tree", "--depth", "0"}, "--depth needs a whole number of at least 1, not \"0\""},
      {{"tree", "--depth=2x"}, "--depth needs a whole number of at least 1, not \"2x\""},
      {{"tree", "--depth"}, "option --depth needs a value"},
      {{"ls", "--endpoint"}, "option --endpoint needs a value"},
      {{"ls", "--json=yes"}, "option --json takes no value"},
      {{"ls", "--colour"}, "unknown option --colour"},
      {{"ls", "--colour=always"}, "unknown option --colour"},
      {{"ls", "a", "b"}, "ls takes one PATH, not also \"b\""},
      {{"ls", "--host", "finder"},
       "--host is one of emulator, explorer, app, picker; not \"finder\""},
      {{"ls", "--namespace", "0F9ED8B2-EC5D-488E-8293-637B2C6D66BE"},
       "--namespace needs a class id such as {0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}, not "
       "\"0F9ED8B2-EC5D-488E-8293-637B2C6D66BE\""},
      {{"ls", "--color=sometimes"}, "--color is one of auto, always, never; not \"sometimes\""},
      {{"ls", "--security", "ntlm"}, "--security is one of negotiate, none; not \"ntlm\""},
      {{"ls", "--endpoint", "localhost:51001"},
       "--endpoint needs a net.tcp address such as "
       "net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService, not \"localhost:51001\""},
      {{"ls", "--json", "--json-lines"}, "--json and --json-lines exclude each other"},
      {{"config", "/"}, "config takes no arguments"},
      {{"shell", "x"}, "shell takes no arguments"},
      {{"open-dialog"}, "open-dialog takes one PATH"},
      {{"open-dialog", "/"}, "open-dialog needs a file below the namespace root"},
      {{"save-dialog", "/docs"}, "save-dialog needs --name NAME"},
      {{"watch", "/", "--title", "Open"}, "watch takes none of the other commands' options"},
      {{"open-dialog", "--name", "a", "/a"}, "open-dialog takes none of the other commands' options"},
      {{"watch", "--count", "0", "/"}, "--count needs a whole number of at least 1, not \"0\""},
  };
  for (const Row& row : rows) {
    // Traced by the expected error and not by the first argument, since the first row has no
    // arguments.
    SCOPED_TRACE(row.error);
    std::string error;
    EXPECT_FALSE(Parse(row.args, error));
    EXPECT_EQ(error, row.error);
  }
}

TEST(CommandLine, ShellCommandsResolveAgainstTheCurrentFolder) {
  bool json = false;
  std::string error;
  // From /docs/a, ".." drops "a" and "b" is added, which gives /docs/b.
  std::vector<std::string> words = {"stat", "../b", "--json"};
  auto command = ParseShellCommand(words, {u"docs", u"a"}, json, error);
  ASSERT_TRUE(command) << error;
  EXPECT_EQ(command->path, (ItemPath{u"docs", u"b"}));
  EXPECT_TRUE(json);

  // A host that the program's command line accepts is still refused inside the shell, and `shell`
  // itself is reported there as an unknown command.
  words = {"ls", "--host", "picker"};
  EXPECT_FALSE(ParseShellCommand(words, {}, json, error));
  EXPECT_EQ(error,
            "only --json, --depth and the options of ls are taken here; the other options belong to "
            "the program's command line");
  words = {"shell"};
  EXPECT_FALSE(ParseShellCommand(words, {}, json, error));
  EXPECT_EQ(error, "unknown command \"shell\"");
}

TEST(ItemPath, ResolvesDotsAndRoots) {
  struct Row {
    const char16_t* text;
    ItemPath base;
    ItemPath expected;
  };
  // Empty text answers the base, and a leading slash discards it. "./b/../c" adds b, takes it off
  // again and ends at /c; "../../.." from /a removes "a" and then stays at the root.
  const Row rows[] = {
      {u"", {u"a"}, {u"a"}},     {u"/", {u"a"}, {}},        {u"b/c", {u"a"}, {u"a", u"b", u"c"}},
      {u"./b/../c", {}, {u"c"}}, {u"../../..", {u"a"}, {}}, {u"/x//y/", {u"a"}, {u"x", u"y"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.text));
    EXPECT_EQ(ResolveItemPath(row.text, row.base), row.expected);
  }
  // The empty path is written as "/", and a space in a name is neither quoted nor escaped.
  EXPECT_EQ(FormatItemPath({}), u"/");
  EXPECT_EQ(FormatItemPath({u"a", u"b c"}), u"/a/b c");
}

}  // namespace
}  // namespace emulator
