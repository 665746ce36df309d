/*
 * Runs ParseCommandLine on whole argument lists and checks what it answers: first a table of valid
 * and faulty lines with the exact message for each, then one relay line whose parsed fields are
 * read back.
 */
#include "wire/command_line.h"

#include <gtest/gtest.h>

namespace wire {
namespace {

TEST(CommandLineTest, CommandsTakeTheirOwnOptionsAndSayWhatIsWrong) {
  struct Row {
    std::vector<std::string> args;
    std::string error;  // "" when the line is valid
  } rows[] = {
      {{"decode", "client.bin", "server.bin"}, ""},
      {{"decode", "--json", "--operation=GetChildren", "capture.pcapng"}, ""},
      {{"relay", "--listen", "net.tcp://localhost:0/x", "--to", "net.tcp://localhost:1/x"}, ""},
      {{"encode", "--output", "out.bin", "a.xml", "b.xml"}, ""},
      {{"decode"}, "decode reads one capture file, or the two streams of a session"},
      {{"decode", "a", "b", "c"}, "decode reads one capture file, or the two streams of a session"},
      {{"decode", "--operation", "Nothing", "a"},
       "--operation: the contract has no operation \"Nothing\""},
      {{"decode", "--output", "x", "a"}, "--output does not belong to decode"},
      {{"relay", "--listen", "net.tcp://localhost:0/x"}, "relay needs --listen URL and --to URL"},
      {{"relay", "--listen", "u", "--to", "v", "--terminate-security"},
       "--terminate-security and --ntlm-user-file FILE go together"},
      {{"encode", "--exact", "a.xml"}, "--exact does not belong to encode"},
      {{"encode", "--output"}, "option --output needs a value"},
      {{"inspect"}, "unknown command \"inspect\""},
      {{}, "no command given"},
  };
  for (const Row& row : rows) {
    std::string line;
    // Joined only to name the row in a failure message.
    for (const std::string& arg : row.args) line += arg + " ";
    SCOPED_TRACE(line);
    // Fresh for each row, so that a valid row can require it to stay empty.
    std::string error;
    std::optional<Invocation> invocation = ParseCommandLine(row.args, error);
    // An answer and a message exclude each other: a row with no expected error must parse, and one
    // with an error must not.
    EXPECT_EQ(invocation.has_value(), row.error.empty());
    EXPECT_EQ(error, row.error);
  }
}

// The values u and v pass because the parser only asks that neither URL is empty. The user file is
// given with =, the other values as the next word.
TEST(CommandLineTest, ARelayThatEndsTheSecurityKeepsItsUserFile) {
  std::string error;
  std::optional<Invocation> invocation =
      ParseCommandLine(std::vector<std::string>{"relay", "--listen", "u", "--to", "v",
                                                "--terminate-security", "--ntlm-user-file=users"},
                       error);
  // Ends the test on failure, since the lines below read through the optional.
  ASSERT_TRUE(invocation) << error;
  EXPECT_EQ(invocation->kind, CommandKind::kRelay);
  EXPECT_TRUE(invocation->terminate_security);
  EXPECT_EQ(invocation->ntlm_user_file, "users");
}

}  // namespace
}  // namespace wire
