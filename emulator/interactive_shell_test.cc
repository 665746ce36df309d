#include "emulator/interactive_shell.h"

#include <gtest/gtest.h>

#include <sstream>

#include "emulator/testdata/fake_session.h"
#include "platform/message_table.h"
#include "platform/text.h"
#include "platform/window.h"

namespace emulator {
namespace {

class InteractiveShellTest : public testing::Test {
 protected:
  InteractiveShellTest() {
    session_.listings[u"/"] = {u"", 4, {FakeFolder(u"docs"), FakeFile(u"read me.txt")}};
    session_.listings[u"/docs"] = {u"Nothing here.", 4, {}};
  }

  // Runs the shell over `script`; answers what it printed.
  std::string Run(const std::string& script, bool json = false) {
    std::istringstream in(script);
    StreamLineReader reader(in);
    out_.str("");
    err_.str("");
    EXPECT_EQ(RunShell(session_, reader, out_, err_, {.json = json, .interrupted = &interrupted_}),
              0);
    return out_.str();
  }

  FakeSession session_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::atomic<bool> interrupted_ = false;
};

TEST_F(InteractiveShellTest, CdUpAndPwdMoveTheCurrentFolder) {
  EXPECT_EQ(Run("pwd\ncd docs\npwd\nls\nup\npwd\ncd /docs\ncd ..\npwd\n"),
            "/\n/docs\n(empty: Nothing here.)\n/\n/\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(InteractiveShellTest, FailuresAreReportedAndTheSessionGoesOn) {
  EXPECT_EQ(Run("cd nowhere\nup\nls -x\nstat \"read me\nfrobnicate\npwd\n"), "/\n");
  EXPECT_EQ(err_.str(), "tarn-shell-emulator: cd /nowhere: no item \"nowhere\": " +
                            platform::Utf16ToUtf8(
                                platform::FailureText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))) +
                            "\n"
                            "already at the namespace root\n"
                            "unknown option -x; try help\n"
                            "a quote is not closed\n"
                            "unknown command \"frobnicate\"; try help\n");
}

TEST_F(InteractiveShellTest, ExitEndsTheSessionBeforeTheRestOfTheInput) {
  EXPECT_EQ(Run("pwd\nexit\npwd\n"), "/\n");
}

TEST_F(InteractiveShellTest, JsonAppliesToEveryCommandOrToOne) {
  EXPECT_NE(Run("ls docs\n", true).find("\"emptyText\": \"Nothing here.\""), std::string::npos);
  EXPECT_NE(Run("ls docs --json\n").find("\"emptyText\": \"Nothing here.\""), std::string::npos);
}

TEST_F(InteractiveShellTest, AnInterruptDoesNotOutliveItsCommand) {
  interrupted_ = true;  // as if Ctrl-C came while the previous command ran
  EXPECT_EQ(Run("tree docs\n"), "/docs\n    (empty: Nothing here.)\n");
}

LRESULT CountingProcedure(HWND, UINT message, WPARAM, LPARAM) {
  static int count = 0;
  return message == WM_USER ? ++count : 0;
}

TEST_F(InteractiveShellTest, PostedMessagesAreDispatchedBetweenCommands) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = CountingProcedure;
  window_class.lpszClassName = u"TarnShellTestWindow";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  HWND hwnd = CreateWindowExW(0, u"TarnShellTestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
  PostMessageW(hwnd, WM_USER, 0, 0);
  Run("");
  MSG left;
  EXPECT_FALSE(PeekMessageW(&left, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(CountingProcedure(hwnd, WM_USER, 0, 0), 2);  // the shell's dispatch was the first
  DestroyWindow(hwnd);
}

TEST_F(InteractiveShellTest, TabOffersCommandsThenNames) {
  session_.listings[u"/docs"].items = {FakeFile(u"a b.txt"), FakeFolder(u"archive")};
  session_.listings[u"/"].items.push_back(FakeFolder(u"R\u00e9sum\u00e9 2024"));
  struct Row {
    ItemPath current;
    const char* before;
    const char* word;
    std::vector<std::string> completions;
  };
  const Row rows[] = {
      {{}, "", "s", {"stat"}},
      {{},
       "  ",
       "",
       {"cd", "copy", "cp", "cut", "exec", "exit", "help", "ls", "menu", "mkdir", "mv", "paste",
        "pwd", "rename", "rm", "stat", "tree", "up"}},
      {{}, "cd ", "d", {"docs/"}},
      {{}, "stat ", "r", {"read\\ me.txt"}},
      {{}, "ls ", "docs/a", {"docs/a\\ b.txt", "docs/archive/"}},
      {{u"docs"}, "stat ", "../r", {"../read\\ me.txt"}},
      {{}, "ls ", "nowhere/", {}},
      {{}, "stat ", "read\\ m", {"read\\ me.txt"}},
      {{}, "ls ", "docs/a\\ ", {"docs/a\\ b.txt"}},
      {{}, "stat \"", "docs/a", {"docs/a b.txt\"", "docs/archive/"}},
      {{}, "stat '", "rea", {"read me.txt'"}},
      {{}, "cd ", "R\u00e9", {"R\u00e9sum\u00e9\\ 2024/"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.before) + row.word);
    EXPECT_EQ(CompleteShellWord(session_, row.current, row.before, row.word), row.completions);
  }
}

TEST(SplitWords, QuotesAndBackslashesKeepSpaces) {
  struct Row {
    const char* line;
    std::vector<std::string> words;
  };
  const Row rows[] = {
      {"  ls   docs ", {"ls", "docs"}},  {"stat \"read me.txt\"", {"stat", "read me.txt"}},
      {"stat 'it''s'", {"stat", "its"}}, {"stat read\\ me.txt", {"stat", "read me.txt"}},
      {"cd \"\"", {"cd", ""}},           {"", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(SplitWords(row.line), row.words);
  }
  EXPECT_EQ(SplitWords("stat \"open"), std::nullopt);
}

}  // namespace
}  // namespace emulator
