// The tarn-shell-emulator program as a user runs it, hosting the stand-in namespace module
// through the registry, the loader and the class factory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator/namespace_registration.h"
#include "platform/errors.h"
#include "platform/path.h"

namespace emulator {
namespace {

constexpr char kNamespace[] = "{3D3B9F61-2C5E-4F0B-9A57-6C1D2E8F4A10}";

struct Result {
  int exit_status;
  std::string out;
  std::string err;
};

class ProgramTest : public testing::Test {
 protected:
  ProgramTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("tarn-program-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(folder_);
    setenv("TARN_REGISTRY_USER", (folder_ / "user.reg").c_str(), 1);
    setenv("TARN_REGISTRY_MACHINE", (folder_ / "machine.reg").c_str(), 1);
    std::filesystem::path module = folder_ / "3D3B9F61-2C5E-4F0B-9A57-6C1D2E8F4A10.so";
    std::filesystem::copy_file(TARN_STAND_IN_NAMESPACE_MODULE, module);
    GUID clsid{};
    IIDFromString(u"{3D3B9F61-2C5E-4F0B-9A57-6C1D2E8F4A10}", &clsid);
    EXPECT_EQ(RegisterNamespace(clsid, u"Stand-in", platform::PosixToWindowsPath(module.string()),
                                HKEY_CURRENT_USER),
              ERROR_SUCCESS);
  }
  ~ProgramTest() override {
    unsetenv("TARN_REGISTRY_USER");
    unsetenv("TARN_REGISTRY_MACHINE");
    std::filesystem::remove_all(folder_);
  }

  // Runs the program with `args` (each quoted for the shell) and `input` on its standard input.
  Result Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::ofstream(folder_ / "in") << input;
    std::string command = std::string("'") + TARN_SHELL_EMULATOR + "' --namespace " + kNamespace;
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
};

TEST_F(ProgramTest, ListsTheNamespaceAsJson) {
  Result result = Run({"ls", "--json"});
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
  EXPECT_NE(stat.out.find("  for parsing           Z:\\srv\\workspace\\docs\\a.txt\n"),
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
      {{"ls", "/docs/nope/x"}, 1, "ls /docs/nope/x: no item \"nope\" in /docs: 0x80070002"},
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
  Result result = Run({"shell"}, "cd docs\nls\ncd empty\npwd\nup\nup\nstat nope\npwd\nexit\n");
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

}  // namespace
}  // namespace emulator
