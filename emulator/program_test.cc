// The tarn-shell-emulator program as a user runs it, hosting a namespace module through the
// registry, the loader and the class factory: the stand-in namespace, and the namespace's own
// module with its data source down.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator/namespace_registration.h"
#include "platform/errors.h"
#include "platform/message_table.h"
#include "platform/path.h"
#include "platform/text.h"

namespace emulator {
namespace {

struct Result {
  int exit_status;
  std::string out;
  std::string err;
};

// The program hosting a module copied into a scratch folder under the name `clsid` spells,
// registered for the current user in scratch registry files.
class HostedProgramTest : public testing::Test {
 protected:
  HostedProgramTest(const char* module_file, std::string clsid)
      : folder_(std::filesystem::temp_directory_path() /
                ("tarn-program-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name())),
        clsid_(std::move(clsid)) {
    std::filesystem::create_directories(folder_);
    setenv("TARN_REGISTRY_USER", (folder_ / "user.reg").c_str(), 1);
    setenv("TARN_REGISTRY_MACHINE", (folder_ / "machine.reg").c_str(), 1);
    std::filesystem::path module = folder_ / (clsid_.substr(1, clsid_.size() - 2) + ".so");
    std::filesystem::copy_file(module_file, module);
    GUID guid{};
    IIDFromString(platform::Utf8ToUtf16(clsid_).c_str(), &guid);
    EXPECT_EQ(RegisterNamespace(guid, u"Hosted", platform::PosixToWindowsPath(module.string()),
                                HKEY_CURRENT_USER),
              ERROR_SUCCESS);
  }
  ~HostedProgramTest() override {
    unsetenv("TARN_REGISTRY_USER");
    unsetenv("TARN_REGISTRY_MACHINE");
    std::filesystem::remove_all(folder_);
  }

  // Runs the program with `args` (each quoted for the shell) and `input` on its standard input.
  Result Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::ofstream(folder_ / "in") << input;
    std::string command = std::string("'") + TARN_SHELL_EMULATOR + "' --namespace " + clsid_;
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " <'" + (folder_ / "in").string() + "' >'" + (folder_ / "out").string() + "' 2>'" +
               (folder_ / "err").string() + "'";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read("out"), Read("err")};
  }

  std::string Read(const char* name) const {
    std::stringstream text;
    text << std::ifstream(folder_ / name).rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
  std::string clsid_;
};

// The stand-in namespace of testdata/fake_namespace.h.
class ProgramTest : public HostedProgramTest {
 protected:
  ProgramTest()
      : HostedProgramTest(TARN_STAND_IN_NAMESPACE_MODULE,
                          "{3D3B9F61-2C5E-4F0B-9A57-6C1D2E8F4A10}") {}
};

TEST_F(ProgramTest, ListsTheNamespaceAsJson) {
  Result result = Run({"ls", "--parsing-names", "--json"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("\"path\": \"/\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"name\": \"read me.txt\""), std::string::npos);
  EXPECT_NE(result.out.find("\"parsingName\": \"Z:\\\\srv\\\\workspace\\\\docs\""),
            std::string::npos);
  EXPECT_EQ(result.err, "");
}

TEST_F(ProgramTest, TheAnnouncedHostDecidesTheFileSystemAttribute) {
  Result as_emulator = Run({"stat", "read me.txt", "--json"});
  Result as_application = Run({"--host", "app", "stat", "read me.txt", "--json"});
  Result as_explorer = Run({"--host=explorer", "stat", "read me.txt", "--json"});
  ASSERT_EQ(as_application.exit_status, 0) << as_application.err;
  EXPECT_NE(as_emulator.out.find("\"attributes\": 17,"), std::string::npos) << as_emulator.out;
  EXPECT_NE(as_explorer.out.find("\"attributes\": 17,"), std::string::npos) << as_explorer.out;
  EXPECT_NE(as_application.out.find("\"attributes\": 1073741841,"), std::string::npos)
      << as_application.out;
}

TEST_F(ProgramTest, AFolderWhoseDataSourceFailedShowsTheFailure) {
  Result result = Run({"ls", "/offline"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "(empty: The data source is not reachable.)\n");
}

TEST_F(ProgramTest, TreeAndStatShowWhatTheFoldersSay) {
  Result tree = Run({"tree", "/docs"});
  ASSERT_EQ(tree.exit_status, 0) << tree.err;
  EXPECT_EQ(tree.out, "/docs\n├── a.txt\n└── empty/\n        (empty: This folder is empty.)\n");
  Result stat = Run({"stat", "/docs/a.txt"});
  ASSERT_EQ(stat.exit_status, 0) << stat.err;
  EXPECT_NE(stat.out.find("  for parsing             Z:\\srv\\workspace\\docs\\a.txt\n"),
            std::string::npos)
      << stat.out;
}

TEST_F(ProgramTest, ExitStatusesTellFailureFromUsage) {
  struct Row {
    std::vector<std::string> args;
    int exit_status;
    std::string in_err;
  };
  const Row rows[] = {
      {{"ls", "/docs/nope/x"},
       1,
       "ls /docs/nope/x: no item \"nope\" in /docs: The system cannot find the file specified."},
      {{"ls", "/read me.txt"}, 1, "/read me.txt is not a folder"},
      {{"--namespace", "{00000000-0000-0000-0000-000000000001}", "ls"}, 1, "is not registered"},
      {{"ls", "--depth", "2"}, 2, "--depth belongs to tree"},
      {{"tree", "--depth", "none"}, 2, "Try 'tarn-shell-emulator --help'."},
      {{"--help"}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    Result result = Run(row.args);
    EXPECT_EQ(result.exit_status, row.exit_status) << result.err;
    EXPECT_NE(result.err.find(row.in_err), std::string::npos) << result.err;
  }
}

TEST_F(ProgramTest, ShellReadsCommandsFromAPipe) {
  Result result = Run({"shell"}, "cd docs\nls --parsing-names\ncd empty\npwd\nup\nup\nstat nope\npwd\nexit\n");
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out,
            "NAME   KIND    ATTRIBUTES  PARSING NAME\n"
            "a.txt  file    0x00000011  Z:\\srv\\workspace\\docs\\a.txt\n"
            "empty  folder  0xA0000000  Z:\\srv\\workspace\\docs\\empty\n"
            "2 items, icons view\n"
            "/docs/empty\n"
            "/\n");
  EXPECT_NE(result.err.find("stat /nope: no item \"nope\" in /"), std::string::npos) << result.err;
}

TEST_F(ProgramTest, ColourFollowsTheConventionsOfLs) {
  const struct {
    std::vector<std::string> args;
    bool coloured;
  } rows[] = {
      {{"ls"}, false},  // auto, and standard output is a file
      {{"--color", "ls"}, true},
      {{"--color=always", "ls"}, true},
      {{"--color=never", "ls"}, false},
      {{"--color=always", "ls", "--json"}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.front());
    Result result = Run(row.args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out.find("\x1b[01;34mdocs\x1b[0m") != std::string::npos, row.coloured)
        << result.out;
  }
}

// What a terminal shows of the shell when `keys` are typed, one key stroke at a time, into
// the program run on a pseudo-terminal in the C locale (no LANG, no LC_ALL).
std::string TypeIntoTerminal(const std::string& program, const std::vector<std::string>& args,
                             const std::string& keys) {
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) unsetenv(name);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  std::string screen;
  auto read_for = [&](int milliseconds) {
    pollfd ready{terminal, POLLIN, 0};
    char buffer[4096];
    while (poll(&ready, 1, milliseconds) > 0) {
      const ssize_t count = read(terminal, buffer, sizeof buffer);
      if (count <= 0) return false;
      screen.append(buffer, static_cast<size_t>(count));
    }
    return true;
  };
  read_for(1000);  // the prompt
  for (char key : keys) {
    EXPECT_EQ(write(terminal, &key, 1), 1);
    read_for(key == '\t' || key == '\n' ? 500 : 20);
  }
  while (read_for(2000)) {
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  return screen;
}

TEST_F(ProgramTest, TheTerminalShellTakesAnyNameAndCompletesIt) {
  setenv("XDG_STATE_HOME", folder_.c_str(), 1);
  const std::string screen =
      TypeIntoTerminal(TARN_SHELL_EMULATOR, {"--namespace", clsid_, "shell"},
                       "ls /R\u00e9s\t\nstat /R\u00e9sum\u00e9\\ 2024/caf\t\nexit\n");
  unsetenv("XDG_STATE_HOME");
  // The keystrokes beyond ASCII arrive, and Tab completes the names around the blank.
  EXPECT_NE(screen.find("caf\u00e9.txt  file"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Z:\\srv\\workspace\\R\u00e9sum\u00e9 2024\\caf\u00e9.txt"),
            std::string::npos)
      << screen;
  // The history keeps the completed lines, in the line editor's encoding of blanks and
  // backslashes.
  EXPECT_EQ(Read("tarn/shell_history"),
            "_HiStOrY_V2_\n"
            "ls\\040/R\u00e9sum\u00e9\\134\\0402024/\n"
            "stat\\040/R\u00e9sum\u00e9\\134\\0402024/caf\u00e9.txt\\040\n"
            "exit\n");
}

#ifdef TARN_NAMESPACE_MODULE

// The namespace's own module, its service address a loopback port where nothing listens.
class ModuleProgramTest : public HostedProgramTest {
 protected:
  ModuleProgramTest()
      : HostedProgramTest(TARN_NAMESPACE_MODULE, std::string("{") + TARN_NAMESPACE_GUID + "}") {
    std::u16string endpoint =
        u"net.tcp://127.0.0.1:" + platform::Utf8ToUtf16(std::to_string(ClosedPort())) + u"/x";
    EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, u"Software\\Venmark\\Tarn",
                              u"ShellServiceEndpoint", REG_SZ, endpoint.c_str(),
                              static_cast<DWORD>((endpoint.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
  }

  // A loopback port that was free a moment ago.
  static int ClosedPort() {
    int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(socket_fd);
    return ntohs(address.sin_port);
  }
};

TEST_F(ModuleProgramTest, AServiceThatIsDownLeavesEveryFolderUnreadable) {
  const std::string refused = platform::Utf16ToUtf8(platform::FailureText(WS_E_ENDPOINT_NOT_FOUND));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"ls"}, "ls /: / could not be read: " + refused},
      {{"tree"}, "tree /: / could not be read: " + refused},
      {{"stat", "/docs/a.txt"}, "stat /docs/a.txt: /docs/a.txt could not be read: " + refused},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.front());
    Result result = Run(row.args);
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tarn-shell-emulator: " + row.err + "\n");
  }
}

TEST_F(ModuleProgramTest, ThePickerHostGetsNoView) {
  Result result = Run({"--host", "picker", "ls"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("ls /: "), std::string::npos) << result.err;
}

// The junction exports need no service: the folder comes to lead to the target and back.
TEST_F(ModuleProgramTest, JunctionCallsTheModulesExports) {
  const std::filesystem::path junction = folder_ / "junction", target = folder_ / "target";
  std::filesystem::create_directories(junction);
  std::filesystem::create_directories(target);
  std::ofstream(target / "inside.txt") << "seen through the junction";

  Result created = Run({"junction", "create", junction.string(), target.string()});
  EXPECT_EQ(created.exit_status, 0) << created.err;
  EXPECT_NE(created.out.find("leads to"), std::string::npos) << created.out;
  EXPECT_TRUE(std::filesystem::exists(junction / "inside.txt"));

  Result refused = Run({"junction", "create", (folder_ / "missing").string(), target.string()});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("CreateJunctionPoint answered false"), std::string::npos)
      << refused.err;

  Result removed = Run({"--json", "junction", "remove", junction.string()});
  EXPECT_EQ(removed.exit_status, 0) << removed.err;
  EXPECT_NE(removed.out.find("\"junction\": "), std::string::npos) << removed.out;
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(junction)));
  EXPECT_TRUE(std::filesystem::is_empty(junction));

  EXPECT_EQ(Run({"junction", "create", junction.string()}).exit_status, 2);
  EXPECT_EQ(Run({"junction", "move", junction.string()}).exit_status, 2);
}

#endif  // TARN_NAMESPACE_MODULE

}  // namespace
}  // namespace emulator
