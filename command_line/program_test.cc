/*
 * Checks the help, version line and argument parsing of `Program` through its public calls. The
 * fixture fills one program with commands, a note, options, a section and statuses, and its tests
 * compare the whole help text or parse into the fixture's members. The table test builds a bare
 * program for each row instead. In both, options are bound to variables through `app()` before
 * `Parse` runs, and results are read from those variables, the returned outcome and the error
 * string.
 */
#include "command_line/program.h"

#include <gtest/gtest.h>

namespace command_line {
namespace {

// A small program with each part of the help: a command, a note, options of each kind, a
// section and a status of its own.
class ProgramTest : public testing::Test {
 protected:
  ProgramTest() : program_("tarn-example", "[OPTION]... FILE", "Shows how the help reads.") {
    program_.AddCommand("show FILE", "prints FILE");
    // At 38 characters plus the indent of 2, this form runs past column 26, where the texts start,
    // so its text is expected on the next line.
    program_.AddCommand("a-command-form-too-wide-for-its-column", "its text below it");
    program_.AddNote("FILE is a path.");
    // The expected help has no row for this positional under Options; the note above is what
    // describes it.
    program_.app().add_option("FILE", file_);
    program_.app().add_flag("--quiet", quiet_,
                            "say nothing at all, not even the words that a long description "
                            "wraps at the width of the help");
    program_.app().add_option("--mode", mode_, "how to show it")->type_name("MODE");
    program_.AddSection("Environment", {{"TARN_EXAMPLE", "where the example lives"}});
    program_.SetFailureMeaning("FILE could not be read");
    program_.AddExitStatus(3, "FILE was empty");
  }

  // Parsing writes into the members below by reference, so they must live as long as `program_` is
  // parsed.
  Program program_;
  std::string file_;
  bool quiet_ = false;
  std::string mode_;
};

TEST_F(ProgramTest, HelpListsEachPartInTwoColumnsWrappedToTheWidth) {
  // The first line of `--quiet` ends at 76 columns; "description" would take it to 88, so it
  // wraps, indented to the text column.
  EXPECT_EQ(program_.Help(),
            "Usage: tarn-example [OPTION]... FILE\n"
            "Shows how the help reads.\n"
            "\n"
            "Commands:\n"
            "  show FILE               prints FILE\n"
            "  a-command-form-too-wide-for-its-column\n"
            "                          its text below it\n"
            "\n"
            "FILE is a path.\n"
            "\n"
            "Options:\n"
            "  --quiet                 say nothing at all, not even the words that a long\n"
            "                          description wraps at the width of the help\n"
            "  --mode MODE             how to show it\n"
            "  -h, --help              show this text\n"
            "  --version               show the program's version\n"
            "\n"
            "Environment:\n"
            "  TARN_EXAMPLE            where the example lives\n"
            "\n"
            "Exit status:\n"
            "  0                       success\n"
            "  1                       FILE could not be read\n"
            "  2                       a usage error\n"
            "  3                       FILE was empty\n");
  EXPECT_EQ(program_.Version(), "tarn-example 1.0\n");
}

// A request for help wins over an unknown option before it, and after `--` even `--odd` is taken
// as FILE.
TEST(Program, EachMistakeHasItsOwnMessage) {
  const struct {
    std::vector<std::string> args;
    Program::Outcome outcome;
    std::string error;
  } rows[] = {
      {{"--mode=fast", "a", "--quiet"}, Program::Outcome::kRun, ""},
      {{"--", "--odd"}, Program::Outcome::kRun, ""},
      {{"--nope", "--help"}, Program::Outcome::kHelp, ""},
      {{"a", "--version"}, Program::Outcome::kVersion, ""},
      {{"--nope=1"}, Program::Outcome::kUsageError, "unknown option --nope"},
      {{"-x"}, Program::Outcome::kUsageError, "unknown option -x"},
      {{"a", "--mode"}, Program::Outcome::kUsageError, "option --mode needs a value"},
      {{"--quiet=yes"}, Program::Outcome::kUsageError, "option --quiet takes no value"},
      {{"a", "b"}, Program::Outcome::kUsageError, "unexpected argument \"b\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.front());
    // A new program and new variables for each row keep one row's parsed values out of the next.
    Program program("tarn-example", "FILE", "An example.");
    std::string file;
    bool quiet = false;
    std::string mode;
    program.app().add_option("FILE", file);
    program.app().add_flag("--quiet", quiet, "quiet");
    program.app().add_option("--mode", mode, "mode")->type_name("MODE");
    std::string error;
    EXPECT_EQ(program.Parse(row.args, error), row.outcome);
    EXPECT_EQ(error, row.error);
  }
}

TEST_F(ProgramTest, AnOptionGivenTwiceSaysWhatItSaidLast) {
  std::string error;
  // Mixes the two ways to give a value, with FILE between them: "one" is stored first, then
  // replaced by "two".
  const std::vector<std::string> args = {"--mode", "one", "f", "--mode=two"};
  ASSERT_EQ(program_.Parse(args, error), Program::Outcome::kRun) << error;
  EXPECT_EQ(mode_, "two");
  EXPECT_EQ(file_, "f");
}

}  // namespace
}  // namespace command_line
