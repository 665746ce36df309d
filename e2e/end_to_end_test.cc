// The whole system as a user runs it: the sample workspace served by the reference service with
// Negotiate on a loopback port of its own, the namespace module registered as the install step
// registers it, and the shell emulator hosting the module, announcing itself as each host.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interop/child_process.h"
#include "platform/errors.h"
#include "platform/message_table.h"
#include "platform/text.h"
#include "platform/testing/private_notification_folder.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"

namespace {

// The processes of this program announce to each other only: a scratch notification folder,
// removed at exit.
const std::string kNotificationFolder = platform::testing::UsePrivateNotificationFolder();

namespace fs = std::filesystem;
using nlohmann::json;
namespace contract = RuvuvOdorazazavOD::contract;
using service::testing::ScratchFolder;
using service::testing::ServiceClient;
using service::testing::ServiceProcess;

constexpr std::chrono::seconds kProgramTimeout{60};

// Shell attributes, with the values the shell gives them.
constexpr std::uint32_t kFileSystem = 0x40000000;  // SFGAO_FILESYSTEM
constexpr std::uint32_t kFolder = 0x20000000;      // SFGAO_FOLDER
// The bits an item takes from its record (copy, move, link, rename, delete; non-enumerated).
constexpr std::uint32_t kFromRecord = 0x00100037;
// A folder in the file manager: has subfolders, is a folder and a file-system ancestor, takes
// drops, is storage. An application's dialog also sees it as a file-system folder.
constexpr std::uint32_t kFolderInFileManager = 0xB0000108;

struct ProgramRun {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs `argv` to its end, at most kProgramTimeout, with `input` on its standard input.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input = {}) {
  ProgramRun run;
  interop::ChildProcess child;
  std::string failure;
  if (!child.Start(argv, &failure)) {
    run.err = failure;
    return run;
  }
  if (!input.empty() && write(child.stdin_fd(), input.data(), input.size()) < 0)
    run.err = "(its input could not be written)";
  child.CloseStdin();
  const auto deadline = std::chrono::steady_clock::now() + kProgramTimeout;
  pollfd fds[] = {{child.stdout_fd(), POLLIN, 0}, {child.stderr_fd(), POLLIN, 0}};
  std::string* sinks[] = {&run.out, &run.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready = left.count() <= 0 ? 0 : poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      run.err += "\n(still running after " + std::to_string(kProgramTimeout.count()) + " s)";
      return run;  // the child is killed with its object
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count <= 0) {
        fds[i].fd = -1;  // poll skips it from now on
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      }
    }
  }
  child.WaitFor(kProgramTimeout, &run.exit_status);
  return run;
}

// The Windows form of a local directory, as the service reports its workspace.
std::string WindowsPath(const fs::path& posix) {
  std::string path = "Z:" + fs::canonical(posix).string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// A password for the run: the credential file is the only place that holds it.
std::string NewPassword() {
  std::random_device random;
  std::string password;
  for (int i = 0; i < 24; ++i) password += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
  return password;
}

// Writes `text` into the new file `path`, which only its owner can read.
bool WritePrivateFile(const fs::path& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && written;
}

// Holds the loopback port of a net.tcp `url` bound without listening, so that connections to it
// are refused and no other process can start listening on it, for the life of the object.
class PortHold {
 public:
  explicit PortHold(const std::string& url) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const std::size_t colon = url.rfind(':');
    const int reuse = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(url.substr(colon + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The stopped service's connections may linger in TIME_WAIT on the port.
    held_ = fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 &&
            bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~PortHold() {
    if (fd_ >= 0) close(fd_);
  }
  PortHold(const PortHold&) = delete;
  PortHold& operator=(const PortHold&) = delete;

  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// A sample workspace served with Negotiate, the namespace module registered in a registry of the
// test's own, and the emulator that hosts it.
class EndToEndTest : public testing::Test {
 protected:
  static constexpr char kUser[] = "TARN\\e2e";

  void SetUp() override {
    const ProgramRun sample = RunProgram({TARN_SAMPLE_WORKSPACE, workspace().string()});
    ASSERT_EQ(sample.exit_status, 0) << sample.err;
    // Both ends read the NTLM user file: the service to check the client, the client (the
    // module, inside the emulator) to sign in as its first user.
    ASSERT_TRUE(WritePrivateFile(users(), "TARN:e2e:" + NewPassword() + "\n"));
    setenv("NTLM_USER_FILE", users().c_str(), 1);
    setenv("TARN_REGISTRY_MACHINE", (scratch_.path() / "machine.reg").c_str(), 1);
    setenv("TARN_REGISTRY_USER", (scratch_.path() / "user.reg").c_str(), 1);
    const fs::path runtime = scratch_.path() / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    const ProgramRun registered = RunProgram({TARN_REGISTER_NAMESPACE, TARN_NAMESPACE_MODULE});
    ASSERT_EQ(registered.exit_status, 0) << registered.err;

    StartService({});
  }

  // (Re)starts the service with `options` besides its user file, and points the registry at it.
  void StartService(std::vector<std::string> options) {
    service_.reset();
    options.insert(options.begin(), {"--ntlm-user-file", users().string()});
    std::string failure;
    service_ = ServiceProcess::Start(workspace(), options, &failure);
    ASSERT_TRUE(service_) << failure;
    std::ofstream(scratch_.path() / "user.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_CURRENT_USER\\Software\\Venmark\\Tarn]\n"
        << "\"ShellServiceEndpoint\"=\"" << service_->url() << "\"\n";
  }

  void TearDown() override {
    service_.reset();
    for (const char* name :
         {"NTLM_USER_FILE", "TARN_REGISTRY_MACHINE", "TARN_REGISTRY_USER", "XDG_RUNTIME_DIR"})
      unsetenv(name);
  }

  fs::path workspace() const { return scratch_.path() / "workspace"; }
  fs::path users() const { return scratch_.path() / "ntlm-users"; }

  // The service's own answer for localized string `id` (1: the text of an empty folder).
  std::string ServiceText(int id) const {
    const ServiceClient client(service_->url(), soap::SecurityMode::kNegotiate);
    contract::GetLocalizedNSEStringRequest request;
    request.idString = id;
    contract::String text;
    EXPECT_EQ(client.Call(contract::kGetLocalizedNSEString, request, &text), S_OK);
    return platform::Utf16ToUtf8(text.value_or(u""));
  }

  // Runs the emulator with `args`, and `input` for its shell.
  ProgramRun Emulator(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), TARN_SHELL_EMULATOR);
    return RunProgram(args, input);
  }
  // Runs the emulator with `args` and --json, expecting success; its document, or a discarded
  // value when the output does not parse.
  json EmulatorJson(const std::vector<std::string>& args) {
    std::vector<std::string> with_json = args;
    with_json.push_back("--json");
    const ProgramRun run = Emulator(with_json);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const json document = json::parse(run.out, nullptr, /*allow_exceptions=*/false);
    EXPECT_FALSE(document.is_discarded()) << run.out;
    return document;
  }

  ScratchFolder scratch_;
  std::unique_ptr<ServiceProcess> service_;
};

// One item of a tree listing, with its path below the root.
struct TreeItem {
  std::vector<std::string> path;
  const json* item;
};

// Every item of `listing` and of the listings opened below it, parents first.
void Flatten(const json& listing, std::vector<std::string> path, std::vector<TreeItem>& items) {
  for (const json& item : listing.at("items")) {
    std::vector<std::string> item_path = path;
    item_path.push_back(item.at("name").get<std::string>());
    items.push_back({item_path, &item});
    if (item.contains("items")) Flatten(item, item_path, items);
  }
}

// The platform's text for `hr`, as every program prints it.
std::string Text(HRESULT hr) {
  return platform::Utf16ToUtf8(platform::FailureText(hr));
}

std::string Joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : std::string(separator)) + name;
  return text;
}

TEST_F(EndToEndTest, EachHostSeesTheSampleTreeWithItsOwnAttributes) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool file_system;  // the host is an application: every item is a file-system item
  } hosts[] = {
      {"test shell emulator", {}, false},
      {"file manager", {"--host", "explorer"}, false},
      {"application", {"--host", "app"}, true},
  };
  const std::string location = WindowsPath(workspace());
  const std::string empty_text = ServiceText(1);
  ASSERT_NE(empty_text, "");
  for (const auto& host : hosts) {
    SCOPED_TRACE(host.name);
    std::vector<std::string> args = host.options;
    args.push_back("tree");
    const json tree = EmulatorJson(args);
    ASSERT_TRUE(tree.is_object());
    EXPECT_EQ(tree.at("path"), "/");

    std::vector<TreeItem> items;
    Flatten(tree, {}, items);
    std::set<std::string> paths;
    for (const TreeItem& entry : items) {
      const std::string path = Joined(entry.path, "/");
      SCOPED_TRACE(path);
      paths.insert(path);
      const json& item = *entry.item;
      if (path == "Projects/Empty") {
        // An empty folder's view says so in the service's words.
        EXPECT_EQ(item.at("items"), json::array());
        EXPECT_EQ(item.at("emptyText"), empty_text);
      }
      const auto attributes = item.at("attributes").get<std::uint32_t>();
      EXPECT_EQ(item.at("folder").get<bool>(), (attributes & kFolder) != 0);
      const std::uint32_t expected =
          (item.at("folder") ? kFolderInFileManager : 0) | (host.file_system ? kFileSystem : 0);
      EXPECT_EQ(attributes & ~kFromRecord, expected) << std::hex << attributes;
      // A listing asks no parsing names; ls does when told to.
      EXPECT_FALSE(item.contains("parsingName"));
    }
    std::vector<std::string> ls = host.options;
    for (const char* word : {"ls", "/Projects", "--parsing-names"}) ls.push_back(word);
    const json listing = EmulatorJson(ls);
    for (const json& item : listing.at("items"))
      EXPECT_EQ(item.at("parsingName"), location + "\\Projects\\" + item.at("name").get<std::string>());
    for (const char* path :
         {"Welcome.md", "Projects/Budget 2024.csv", "Projects/Empty",
          "Projects/Apollo/Design/Architecture.md", "Projects/Apollo/Design/Diagram.png",
          "Pictures/Checkerboard.png", "Документы/Отчёт.txt", "Long names"})
      EXPECT_EQ(paths.count(path), 1u) << path;
  }
  // The service saw every call signed in with the client's Negotiate credential.
  ASSERT_TRUE(service_->WaitForLog(" GetChildren ", std::chrono::seconds(10)));
  std::istringstream log(service_->Log());
  int calls = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find(" user=") == std::string::npos) continue;  // a line about the service itself
    ++calls;
    EXPECT_TRUE(line.ends_with(std::string(" user=") + kUser)) << line;
  }
  EXPECT_GT(calls, 0);
}

TEST_F(EndToEndTest, StatShowsWhereAnItemLivesInTheWorkspace) {
  const struct {
    const char* path;
    bool folder;
  } rows[] = {
      {"/Projects/Apollo", true},
      {"/Projects/Apollo/Minutes 2024-03-04.txt", false},
      {"/Документы/Отчёт.txt", false},
  };
  const std::string location = WindowsPath(workspace());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const json stat = EmulatorJson({"stat", row.path});
    ASSERT_TRUE(stat.is_object());
    std::string relative = row.path;
    std::replace(relative.begin(), relative.end(), '/', '\\');
    const std::string name = relative.substr(relative.rfind('\\') + 1);
    EXPECT_EQ(stat.at("folder"), row.folder);
    EXPECT_EQ(stat.at("valid"), true);
    // A file's tip is the service's text for it, which always names the item's type.
    if (!row.folder) {
      const json& tip = stat.at("infoTip");
      ASSERT_TRUE(tip.is_string()) << stat.dump(2);
      EXPECT_NE(tip, "");
    }
    const json& names = stat.at("displayNames");
    EXPECT_EQ(names.at("forParsing"), location + relative);
    EXPECT_EQ(stat.at("parsingName"), location + relative);
    for (const char* form : {"normal", "inFolder", "forEditing", "inFolderForParsing"})
      EXPECT_EQ(names.at(form), name) << form;
    // The item's ID carries the service's record of it.
    const json& record = stat.at("record");
    ASSERT_TRUE(record.is_object()) << stat.dump(2);
    EXPECT_EQ(record.at("name"), name);
    EXPECT_EQ(record.at("deleted"), false);
    EXPECT_NE(record.at("id"), "");
    EXPECT_NE(record.at("tarnId"), "");
  }
}

// What a user reads when a folder cannot be read, and the exit status: each situation as a user
// meets it, against the running service unless the row says otherwise.
// The names of a listing's items, in its order.
std::vector<std::string> Names(const json& listing) {
  std::vector<std::string> names;
  for (const json& item : listing.at("items")) names.push_back(item.at("name"));
  return names;
}

TEST_F(EndToEndTest, LsShowsTheDetailsViewAndSortsByEveryColumnsValue) {
  const json projects = EmulatorJson({"ls", "/Projects"});
  std::vector<std::string> titles;
  for (const json& column : projects.at("columns")) titles.push_back(column.at("title"));
  EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Size", "Date modified", "Type", "Title",
                                               "Authors", "State"}));
  EXPECT_EQ(projects.at("columns").at(1).at("align"), "right");
  const json& roadmap = projects.at("items").at(3);
  EXPECT_EQ(roadmap.at("name"), "Roadmap.md");
  EXPECT_EQ(roadmap.at("values").at("Type"), "Markdown document");
  EXPECT_EQ(roadmap.at("values").at("Title"), "Product roadmap");
  const ProgramRun text = Emulator({"ls", "/Projects"});
  EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
            "Name             Size  Date modified     Type               Title            Authors"
            "        State");

  // Sizes and times that their texts would order otherwise: "1 KB" for both sizes, and the
  // older file written last.
  const fs::path folder = workspace() / "Projects";
  std::ofstream(folder / "Budget 2024.csv", std::ios::app) << std::string(500, 'x');
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(folder / "Budget 2024.csv", now - std::chrono::hours(24 * 400));
  fs::last_write_time(folder / "Roadmap.md", now - std::chrono::hours(24 * 3));
  fs::last_write_time(folder / "Apollo", now - std::chrono::hours(24 * 500));
  fs::last_write_time(folder / "Empty", now - std::chrono::hours(24 * 450));
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> names;
  } sorts[] = {
      {{"--sort", "size"}, {"Apollo", "Empty", "Roadmap.md", "Budget 2024.csv"}},
      // Items without a size keep their order among themselves.
      {{"--sort", "Size", "--descending"}, {"Budget 2024.csv", "Roadmap.md", "Apollo", "Empty"}},
      {{"--sort", "date modified"}, {"Apollo", "Empty", "Budget 2024.csv", "Roadmap.md"}},
      {{"--sort", "Name", "--descending"}, {"Roadmap.md", "Budget 2024.csv", "Empty", "Apollo"}},
  };
  for (const auto& sort : sorts) {
    SCOPED_TRACE(Joined(sort.options, " "));
    std::vector<std::string> args = {"ls", "/Projects"};
    args.insert(args.end(), sort.options.begin(), sort.options.end());
    EXPECT_EQ(Names(EmulatorJson(args)), sort.names);
  }

  // A listing costs the folder one enumeration, its report of the new IDs and one prefetch,
  // and the process its columns, texts, workspace and word lists: no call per item.
  const std::size_t before = service_->Log().size();
  const ProgramRun listed = Emulator({"ls", "/"});
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  const std::map<std::string, int> expected = {
      {"GetChildren", 1},           {"OnNewItemPidls", 1},        {"GetColumnValues", 1},
      {"GetShellColumns", 1},       {"GetLocalizedNSEString", 2}, {"GetWorkspaceLocation", 1},
      {"GetOpenDialogWordList", 1}, {"GetSaveDialogWordList", 1},
  };
  // The log reaches the test a little after the calls.
  service_->WaitForCallsLogged(expected, std::chrono::seconds(10), before);
  EXPECT_EQ(service_->CallsLogged(before), expected);
}

TEST_F(EndToEndTest, AFolderThatCannotBeReadSaysWhyAndFails) {
  const std::string path_of_service = service_->url().substr(service_->url().rfind('/'));
  const fs::path users = scratch_.path() / "ntlm-users";
  const fs::path wrong_password = scratch_.path() / "wrong-password";
  const fs::path unknown_user = scratch_.path() / "unknown-user";
  ASSERT_TRUE(WritePrivateFile(wrong_password, "TARN:e2e:not-the-password\n"));
  ASSERT_TRUE(WritePrivateFile(unknown_user, "TARN:nobody:" + NewPassword() + "\n"));
  const std::string refused = Text(WS_E_ENDPOINT_NOT_FOUND);
  const std::string not_signed_in = Text(WS_E_SECURITY_VERIFICATION_FAILURE);
  enum Setup { kRunning, kStopped, kWorkspaceGone };
  const struct {
    const char* name;
    Setup setup;
    std::vector<std::string> args;
    const fs::path* user_file;  // the client's NTLM user file
    std::string err;            // its standard error, after "tarn-shell-emulator: "
    int exit_status;
  } rows[] = {
      {"a wrong port",
       kRunning,
       {"--endpoint", "net.tcp://127.0.0.1:1" + path_of_service, "ls"},
       &users,
       "ls /: / could not be read: " + refused,
       3},
      {"a wrong path", kRunning, {"--endpoint", service_->url() + "Elsewhere", "ls"}, &users,
       "ls /: / could not be read: " + refused, 3},
      {"a wrong password", kRunning, {"ls"}, &wrong_password,
       "ls /: / could not be read: " + not_signed_in, 3},
      {"an unknown user", kRunning, {"ls"}, &unknown_user,
       "ls /: / could not be read: " + not_signed_in, 3},
      {"a service without security", kRunning, {"--security", "none", "ls"}, &users,
       "ls /: / could not be read: " + Text(WS_E_NOT_SUPPORTED), 3},
      {"the workspace gone", kWorkspaceGone, {"ls"}, &users,
       "ls /: / could not be read: The workspace folder no longer exists.", 3},
      {"a stopped service", kStopped, {"ls"}, &users, "ls /: / could not be read: " + refused, 3},
      {"a stopped service, a path below the root", kStopped, {"stat", "/Projects/Empty"}, &users,
       "stat /Projects/Empty: /Projects/Empty could not be read: " + refused, 3},
  };
  std::optional<PortHold> nothing_answers;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.setup == kWorkspaceGone) fs::rename(workspace(), scratch_.path() / "moved away");
    if (row.setup == kStopped && !nothing_answers) {
      ASSERT_EQ(service_->Stop(), 0) << service_->Log();
      nothing_answers.emplace(service_->url());
      ASSERT_TRUE(nothing_answers->held());
    }
    setenv("NTLM_USER_FILE", row.user_file->c_str(), 1);
    const ProgramRun run = Emulator(row.args);
    EXPECT_EQ(run.exit_status, row.exit_status) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tarn-shell-emulator: " + row.err + "\n");
  }
}

// Reads `fd` into `text` until it holds `wanted` or kProgramTimeout passes.
bool ReadUntil(int fd, std::string_view wanted, std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kProgramTimeout;
  while (text.find(wanted) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return true;
}

TEST_F(EndToEndTest, AServiceThatStopsDuringASessionLeavesItsFoldersUnreadable) {
  interop::ChildProcess shell;
  std::string failure;
  ASSERT_TRUE(shell.Start({TARN_SHELL_EMULATOR, "shell"}, &failure)) << failure;
  const std::string line = "ls /Projects/Empty\n";
  ASSERT_EQ(write(shell.stdin_fd(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
  std::string out;
  ASSERT_TRUE(ReadUntil(shell.stdout_fd(), "(empty: " + ServiceText(1) + ")\n", out)) << out;

  ASSERT_EQ(service_->Stop(), 0) << service_->Log();
  const PortHold nothing_answers(service_->url());
  ASSERT_TRUE(nothing_answers.held());
  ASSERT_EQ(write(shell.stdin_fd(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
  shell.CloseStdin();
  const std::string expected = "tarn-shell-emulator: ls /Projects/Empty: /Projects/Empty could "
                               "not be read: " + Text(WS_E_ENDPOINT_NOT_FOUND) + "\n";
  std::string err;
  EXPECT_TRUE(ReadUntil(shell.stderr_fd(), expected, err)) << err;
  EXPECT_EQ(err, expected);
  int exit_status = -1;
  EXPECT_TRUE(shell.WaitFor(kProgramTimeout, &exit_status));
  EXPECT_EQ(exit_status, 0) << "the session goes on after a failed command";
}

TEST_F(EndToEndTest, AFolderThatCannotBeReadTellsMoreWhenAsked) {
  const std::string endpoint = "net.tcp://127.0.0.1:1/Venmark/Tarn/ShellDataSourceService";
  const ProgramRun verbose = Emulator({"--endpoint", endpoint, "--verbose", "ls"});
  EXPECT_EQ(verbose.exit_status, 3);
  EXPECT_EQ(verbose.err, "tarn-shell-emulator: ls /: / could not be read: " +
                             Text(WS_E_ENDPOINT_NOT_FOUND) +
                             " (0x803D000D WS_E_ENDPOINT_NOT_FOUND, in Ping to " + endpoint +
                             " with Negotiate)\n");

  const ProgramRun as_json = Emulator({"--endpoint", endpoint, "--json", "ls"});
  EXPECT_EQ(as_json.exit_status, 3);
  const json error = json::parse(as_json.out).at("error");
  EXPECT_EQ(error.at("hresult"), "0x803D000D");
  EXPECT_EQ(error.at("call"), "Ping to " + endpoint + " with Negotiate");
  EXPECT_EQ(error.at("unreadableFolder"), true);

  // The debugger output says what the emulator checked.
  setenv("TARN_DEBUG_OUTPUT", "stderr", 1);
  const ProgramRun debug = Emulator({"--endpoint", endpoint, "ls"});
  unsetenv("TARN_DEBUG_OUTPUT");
  EXPECT_NE(debug.err.find("tarn-shell-emulator: / lists no items; its view says \"\"\n"
                           "tarn-shell-emulator: Ping to " +
                           endpoint + " with Negotiate: failed: " + Text(WS_E_ENDPOINT_NOT_FOUND)),
            std::string::npos)
      << debug.err;
}

TEST_F(EndToEndTest, AnEmptyFolderSaysSoAndSucceeds) {
  const ProgramRun run = Emulator({"ls", "/Projects/Empty"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "(empty: " + ServiceText(1) + ")\n");
  EXPECT_EQ(run.err, "");

  setenv("TARN_DEBUG_OUTPUT", "stderr", 1);
  const ProgramRun debug = Emulator({"ls", "/Projects/Empty"});
  unsetenv("TARN_DEBUG_OUTPUT");
  EXPECT_NE(debug.err.find("tarn-shell-emulator: /Projects/Empty is empty\n"), std::string::npos)
      << debug.err;
}

TEST_F(EndToEndTest, EndpointAndSecurityOptionsStandInForTheRegistryValues) {
  const fs::path user_registry = scratch_.path() / "user.reg";
  std::ofstream(user_registry) << "Windows Registry Editor Version 5.00\n\n"
                               << "[HKEY_CURRENT_USER\\Software\\Venmark\\Tarn]\n"
                               << "\"ShellServiceEndpoint\"=\"net.tcp://127.0.0.1:1/nothing\"\n"
                               << "\"ShellServiceSecurity\"=\"None\"\n";
  const json listing =
      EmulatorJson({"--endpoint", service_->url(), "--security", "negotiate", "ls"});
  EXPECT_NE(listing.at("items"), json::array()) << listing;

  const json overridden = EmulatorJson({"--endpoint", service_->url(), "config"});
  EXPECT_EQ(overridden.at("endpoint"), json({{"value", service_->url()}, {"from", "--endpoint"}}));
  const std::string in_file = " in " + user_registry.string();
  EXPECT_EQ(overridden.at("security"),
            json({{"value", "none"},
                  {"from", "HKEY_CURRENT_USER\\Software\\Venmark\\Tarn\\ShellServiceSecurity" +
                               in_file + " (\"None\")"}}));
  const json registry = EmulatorJson({"config"});
  EXPECT_EQ(registry.at("endpoint"),
            json({{"value", "net.tcp://127.0.0.1:1/nothing"},
                  {"from",
                   "HKEY_CURRENT_USER\\Software\\Venmark\\Tarn\\ShellServiceEndpoint" + in_file}}));
  EXPECT_EQ(registry.at("userRegistry"),
            json({{"value", user_registry.string()}, {"from", "TARN_REGISTRY_USER"}}));
}

TEST_F(EndToEndTest, BadInputEndsWithOneLineThatSaysWhat) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* registry;  // the machine registry the emulator reads; null: the test's own
    std::string line;      // its standard error
  } rows[] = {
      {"a path that names nothing",
       {"ls", "/Projects/Nowhere/x"},
       nullptr,
       "tarn-shell-emulator: ls /Projects/Nowhere/x: no item \"Nowhere\" in /Projects: The system cannot find the file specified."},
      {"a file is no folder",
       {"ls", "/Welcome.md"},
       nullptr,
       "tarn-shell-emulator: ls /Welcome.md: /Welcome.md is not a folder: The system cannot find the path specified."},
      {"a module that is not registered",
       {"ls"},
       "empty.reg",
       "tarn-shell-emulator: namespace {" TARN_NAMESPACE_GUID "} is not registered"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.registry != nullptr)
      setenv("TARN_REGISTRY_MACHINE", (scratch_.path() / row.registry).c_str(), 1);
    const ProgramRun run = Emulator(row.args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind(row.line, 0), 0u) << run.err;
  }
}

// A user's commands through the context menu and in-place editing, as Explorer carries them
// out: each change is in the next listing and on the workspace's disk, and a name the service
// refuses changes nothing.
TEST_F(EndToEndTest, RenameDeleteAndNewFolderChangeTheWorkspace) {
  const auto names_in = [this](const std::string& folder) {
    std::vector<std::string> names;
    const json listing = EmulatorJson({"ls", folder});
    for (const json& item : listing.at("items")) names.push_back(item.at("name").get<std::string>());
    EXPECT_FALSE(names.empty()) << listing.dump();
    return names;
  };
  using ::testing::Contains;
  using ::testing::Not;

  const json menu = EmulatorJson({"menu", "/Welcome.md"});
  ASSERT_TRUE(menu.at("entries").is_array());
  EXPECT_EQ(menu.at("entries")[0].at("default"), true);

  const json renamed = EmulatorJson({"rename", "/Welcome.md", "Read me.md"});
  EXPECT_EQ(renamed.at("done"), true);
  EXPECT_THAT(names_in("/"), Contains("Read me.md"));
  EXPECT_TRUE(fs::exists(workspace() / "Read me.md"));
  EXPECT_FALSE(fs::exists(workspace() / "Welcome.md"));

  for (const char* refused : {"a\\b", "..", "CON", "x/y"}) {
    SCOPED_TRACE(refused);
    const ProgramRun run = Emulator({"rename", "/Read me.md", refused});
    EXPECT_EQ(run.exit_status, 1) << run.out;
    EXPECT_TRUE(fs::exists(workspace() / "Read me.md"));
  }

  const json made = EmulatorJson({"mkdir", "/Projects"});
  EXPECT_EQ(made.at("edited"), "New folder");
  EXPECT_TRUE(fs::is_directory(workspace() / "Projects" / "New folder"));
  const json named = EmulatorJson({"mkdir", "/Projects", "Plans"});
  EXPECT_EQ(named.at("edited"), "New folder (2)");
  EXPECT_EQ(named.at("done"), true);
  EXPECT_TRUE(fs::is_directory(workspace() / "Projects" / "Plans"));
  EXPECT_FALSE(fs::exists(workspace() / "Projects" / "New folder (2)"));

  const json removed = EmulatorJson({"rm", "/Projects/New folder", "/Projects/Roadmap.md"});
  EXPECT_EQ(removed.at("done"), true);
  EXPECT_THAT(names_in("/Projects"), Not(Contains("Roadmap.md")));
  EXPECT_FALSE(fs::exists(workspace() / "Projects" / "Roadmap.md"));
  EXPECT_FALSE(fs::exists(workspace() / "Projects" / "New folder"));
}

// Every program speaks alike: --help and --version on standard output with status 0, and each
// kind of usage error its own line and a pointer to --help on standard error with status 2.
// Every file below `root` with its bytes, and every folder with a trailing "/", by the path
// below `root`.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).string();
    if (entry.is_directory()) {
      contents[relative + "/"] = "";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      contents[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return contents;
}

// A file's last write, in the 100 ns a file descriptor keeps.
std::int64_t WriteTicks(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mtim.tv_sec * 10'000'000 + status.st_mtim.tv_nsec / 100;
}

// A folder of local files that any account may read, as files dropped from a user's home are.
class LocalFiles {
 public:
  LocalFiles() { fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read |
                                                     fs::perms::group_exec | fs::perms::others_read |
                                                     fs::perms::others_exec); }
  // Writes `text` as the file `relative`, making its folders.
  std::string Put(const std::string& relative, const std::string& text) const {
    const fs::path path = folder_.path() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  fs::path path() const { return folder_.path(); }

 private:
  ScratchFolder folder_;
};

TEST_F(EndToEndTest, CopyOutWritesAFolderTreeWithItsBytesAndTimes) {
  const fs::path out = scratch_.path() / "out";
  fs::create_directory(out);
  const json copied = EmulatorJson({"cp", "/Projects", "/Welcome.md", out.string()});
  EXPECT_EQ(copied.at("items"), json::array({"Projects", "Welcome.md"}));
  EXPECT_EQ(Contents(out / "Projects"), Contents(workspace() / "Projects"));
  std::uint64_t bytes = 0;
  for (const auto& [relative, content] : Contents(out)) {
    if (relative.ends_with("/")) continue;
    bytes += content.size();
    EXPECT_EQ(WriteTicks(out / relative), WriteTicks(workspace() / relative)) << relative;
  }
  EXPECT_EQ(copied.at("bytes"), bytes);
  EXPECT_EQ(copied.at("effect"), "copied");
}

TEST_F(EndToEndTest, CopiesAndMovesGoInAndOutAndAMoveDeletesOnlyOnceComplete) {
  // The signed-in caller has files from outside copied in with the rights of a local account.
  StartService({"--drop-account", std::string(kUser) + "=nobody"});
  const LocalFiles local;
  const std::string notes = local.Put("notes.txt", "notes");
  local.Put("tree/deep/a.txt", "deep");
  const ProgramRun in = Emulator({"cp", notes, (local.path() / "tree").string(), "/Projects/Empty"});
  ASSERT_EQ(in.exit_status, 0) << in.err;
  EXPECT_EQ(Contents(workspace() / "Projects" / "Empty"), Contents(local.path()));

  const ProgramRun moved_in = Emulator({"mv", notes, "/Pictures"});
  ASSERT_EQ(moved_in.exit_status, 0) << moved_in.err;
  EXPECT_FALSE(fs::exists(notes));
  EXPECT_EQ(Contents(workspace() / "Pictures").at("notes.txt"), "notes");

  const ProgramRun moved_out = Emulator({"mv", "/Pictures/notes.txt", local.path().string()});
  ASSERT_EQ(moved_out.exit_status, 0) << moved_out.err;
  EXPECT_EQ(Contents(local.path()).at("notes.txt"), "notes");
  EXPECT_FALSE(fs::exists(workspace() / "Pictures" / "notes.txt"));
}

TEST_F(EndToEndTest, ADropTheServiceRefusesChangesNothingOnEitherSide) {
  // Without a mapping of the caller to a local account, its outside files stay out.
  const LocalFiles local;
  const std::string notes = local.Put("notes.txt", "notes");
  const auto before = Contents(workspace());
  const ProgramRun run = Emulator({"mv", notes, "/Projects"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("/Projects took nothing of the drop"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(notes));
  EXPECT_EQ(Contents(workspace()), before);
}

TEST_F(EndToEndTest, CutCopyAndPasteInTheShellWorkWithinTheNamespace) {
  const ProgramRun run = Emulator({"shell"},
                                  "cut /Projects/Roadmap.md\npaste /Pictures\n"
                                  "copy /Welcome.md\npaste /Projects/Empty\n");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(fs::exists(workspace() / "Pictures" / "Roadmap.md"));
  EXPECT_FALSE(fs::exists(workspace() / "Projects" / "Roadmap.md"));
  EXPECT_TRUE(fs::exists(workspace() / "Welcome.md"));
  EXPECT_TRUE(fs::exists(workspace() / "Projects" / "Empty" / "Welcome.md"));
}

// A cut item is shown as cut in its folder until the clipboard holds something else, and a
// pasted cut leaves nothing marked; a copied item is never marked.
TEST_F(EndToEndTest, CutItemsShowAsCutUntilTheClipboardChanges) {
  const ProgramRun run = Emulator({"shell"},
                                  "cut /Projects/Roadmap.md\nls /Projects\ncopy /Welcome.md\n"
                                  "ls /Projects\nls /\ncut /Welcome.md\npaste /Pictures\nls /Pictures\n");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  size_t marks = 0;
  for (size_t at = run.out.find(" (cut)"); at != std::string::npos;
       at = run.out.find(" (cut)", at + 1))
    ++marks;
  EXPECT_EQ(marks, 1u) << run.out;
  EXPECT_NE(run.out.find("Roadmap.md (cut)"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(workspace() / "Pictures" / "Welcome.md"));
}

TEST_F(EndToEndTest, InAnApplicationsDialogAnItemCarriesOnlyItsIdLists) {
  const fs::path out = scratch_.path() / "out";
  fs::create_directory(out);
  const ProgramRun run = Emulator({"--host", "app", "cp", "/Welcome.md", out.string()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("the items give neither their contents nor their paths"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_empty(out));
}

TEST(ProgramMessages, EveryProgramAnswersInOneStyle) {
  const ScratchFolder scratch;
  setenv("TARN_REGISTRY_MACHINE", (scratch.path() / "machine.reg").c_str(), 1);
  setenv("TARN_REGISTRY_USER", (scratch.path() / "user.reg").c_str(), 1);
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::string message;  // the first line of standard error; empty: none
    int exit_status;
  } rows[] = {
      {TARN_SHELL_EMULATOR, {"--bogus", "ls"}, "unknown option --bogus", 2},
      {TARN_SHELL_EMULATOR, {"ls", "--host"}, "option --host needs a value", 2},
      {TARN_SHELL_EMULATOR, {"ls", "/a", "/b"}, "ls takes one PATH, not also \"/b\"", 2},
      {TARN_SHELL_EMULATOR, {"--json=yes", "ls"}, "option --json takes no value", 2},
      {TARN_DATA_SOURCE_SERVICE, {"--workspace", "w", "--bogus"}, "unknown option --bogus", 2},
      {TARN_DATA_SOURCE_SERVICE, {"--workspace"}, "option --workspace needs a value", 2},
      {TARN_DATA_SOURCE_SERVICE, {"--workspace", "w", "extra"}, "unexpected argument \"extra\"", 2},
      {TARN_DATA_SOURCE_SERVICE, {}, "no workspace: give --workspace DIR", 2},
      {TARN_SAMPLE_WORKSPACE, {"--bogus", "dir"}, "unknown option --bogus", 2},
      {TARN_SAMPLE_WORKSPACE, {"one", "two"}, "unexpected argument \"two\"", 2},
      {TARN_SAMPLE_WORKSPACE, {}, "no DIR given", 2},
      {TARN_REGISTER_NAMESPACE, {"--bogus", "m.so"}, "unknown option --bogus", 2},
      {TARN_REGISTER_NAMESPACE, {"m.so", "--name"}, "option --name needs a value", 2},
      {TARN_REGISTER_NAMESPACE, {"a.so", "b.so"}, "unexpected argument \"b.so\"", 2},
      {TARN_WIRE, {"decode", "--bogus", "a"}, "unknown option --bogus", 2},
      {TARN_WIRE, {"encode", "--output"}, "option --output needs a value", 2},
      {TARN_WIRE,
       {"decode", "a", "b", "c"},
       "decode reads one capture file, or the two streams of a session",
       2},
  };
  for (const auto& row : rows) {
    const std::string name = fs::path(row.program).filename().string();
    SCOPED_TRACE(name + " " + Joined(row.args, " "));
    std::vector<std::string> argv = row.args;
    argv.insert(argv.begin(), row.program);
    const ProgramRun run = RunProgram(argv);
    EXPECT_EQ(run.exit_status, row.exit_status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, name + ": " + row.message + "\nTry '" + name + " --help'.\n");
  }
  for (const char* program : {TARN_SHELL_EMULATOR, TARN_DATA_SOURCE_SERVICE, TARN_SAMPLE_WORKSPACE,
                              TARN_REGISTER_NAMESPACE, TARN_WIRE}) {
    const std::string name = fs::path(program).filename().string();
    SCOPED_TRACE(name);
    const ProgramRun help = RunProgram({program, "--help", "--bogus"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\n  -h, --help              show this text\n"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const ProgramRun version = RunProgram({program, "--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, name + " 1.0\n");
  }
  unsetenv("TARN_REGISTRY_MACHINE");
  unsetenv("TARN_REGISTRY_USER");
}

// A service that cannot start says why in one line and ends with status 1; a user file others
// may read is a warning only.
TEST(ProgramMessages, TheServiceSaysWhyItCannotStart) {
  unsetenv("NTLM_USER_FILE");  // the user file is the one each row names, or none
  const ScratchFolder scratch;
  const fs::path workspace = scratch.path() / "ws";
  fs::create_directory(workspace);
  const fs::path file = scratch.path() / "file";
  std::ofstream(file) << "x";
  const auto users = [&](const std::string& name, const std::string& text) {
    const fs::path path = scratch.path() / name;
    EXPECT_TRUE(WritePrivateFile(path, text));
    return path.string();
  };
  const std::string good = users("good", "TARN:ann:secret\n");
  const std::string empty = users("empty", "# no users yet\n\n");
  const std::string malformed = users("malformed", "TARN:ann:secret\n\nann secret\n");
  const std::string missing = (scratch.path() / "missing").string();
  std::string failure;
  const std::unique_ptr<ServiceProcess> running =
      ServiceProcess::Start(workspace, {"--security", "none"}, &failure);
  ASSERT_TRUE(running) << failure;
  const fs::path other = scratch.path() / "other";
  fs::create_directory(other);
  const std::string& url = running->url();  // net.tcp://127.0.0.1:PORT/...
  const std::size_t colon = url.find(':', std::strlen("net.tcp://"));
  const std::string taken = url.substr(colon + 1, url.find('/', colon) - colon - 1);

  const struct {
    std::vector<std::string> args;
    std::string message;
  } rows[] = {
      {{"--workspace", missing}, "The workspace folder '" + missing + "' does not exist."},
      {{"--workspace", file.string()},
       "The workspace '" + file.string() + "' is a file; give the folder to serve."},
      {{"--workspace", workspace.string(), "--ntlm-user-file", missing},
       "The NTLM user file '" + missing + "' cannot be read: No such file or directory."},
      {{"--workspace", workspace.string(), "--ntlm-user-file", empty},
       "The NTLM user file '" + empty +
           "' holds no users: give it a DOMAIN:user:password line for each."},
      {{"--workspace", workspace.string(), "--ntlm-user-file", malformed},
       "Line 3 of the NTLM user file '" + malformed + "' is not DOMAIN:user:password."},
      {{"--workspace", workspace.string(), "--ntlm-user-file", scratch.path().string()},
       "The NTLM user file '" + scratch.path().string() + "' is not a file."},
      {{"--workspace", other.string(), "--ntlm-user-file", good, "--listen", url},
       "Cannot listen on 127.0.0.1 port " + taken +
           ": The address is already being used. Another program listens there: stop it, or "
           "give --listen another port (0 takes a free one)."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Joined(row.args, " "));
    std::vector<std::string> argv = row.args;
    argv.insert(argv.begin(), TARN_DATA_SOURCE_SERVICE);
    const ProgramRun run = RunProgram(argv);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tarn-data-source-service: " + row.message + "\n");
  }

  const fs::path readable = users("readable", "TARN:ann:secret\n");
  fs::permissions(readable, fs::perms::group_read, fs::perm_options::add);
  const std::unique_ptr<ServiceProcess> warned =
      ServiceProcess::Start(other, {"--ntlm-user-file", readable.string()}, &failure);
  ASSERT_TRUE(warned) << failure;
  EXPECT_TRUE(warned->WaitForLog("tarn-data-source-service: warning: the NTLM user file '" +
                                     readable.string() +
                                     "' holds passwords that others may read; chmod 600 it\n",
                                 std::chrono::seconds(10)))
      << warned->Log();
}

// The emulator asks for thumbnails as the shell's extractor does and writes what it gets as
// PNG: one picture at the size asked, and a folder's items on background threads with a
// contact sheet of them all, left in the build folder for a reviewer to look at.
TEST_F(EndToEndTest, ThumbnailsOfTheSamplePicturesAreWrittenAsPng) {
  const fs::path one = scratch_.path() / "sunset.png";
  const json sunset = EmulatorJson(
      {"thumbnail", "/Pictures/Sunset.jpg", "--size", "96", "--output", one.string()});
  EXPECT_EQ(sunset.at("width"), 96);  // 1600 x 1000 fitted within 96
  EXPECT_EQ(sunset.at("height"), 60);
  std::ifstream written(one, std::ios::binary);
  std::string signature(8, '\0');
  written.read(signature.data(), 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");

  const fs::path sheet = fs::current_path() / "sample-thumbnails";
  const json pictures =
      EmulatorJson({"thumbnail", "/Pictures", "--size", "128", "--output", sheet.string()});
  const std::set<std::string> expected = {"Badge.ico", "Banner.png", "Checkerboard.png",
                                          "Glass.webp", "Gradient.png", "Scan.tiff",
                                          "Spinner.gif", "Sunset.jpg", "Tiles.bmp"};
  std::set<std::string> shown;
  for (const json& item : pictures.at("items")) {
    SCOPED_TRACE(item.dump());
    ASSERT_TRUE(item.contains("file"));
    EXPECT_LE(std::max(item.at("width").get<int>(), item.at("height").get<int>()), 128);
    EXPECT_TRUE(fs::exists(item.at("file").get<std::string>()));
    shown.insert(item.at("name").get<std::string>());
  }
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(fs::exists(sheet / "contact-sheet.png"));
  EXPECT_EQ(pictures.at("iconSheet"), (sheet / "icon-sheet.png").string());
  EXPECT_TRUE(fs::exists(sheet / "icon-sheet.png"));

  const ProgramRun no_output = Emulator({"thumbnail", "/Pictures/Sunset.jpg"});
  EXPECT_EQ(no_output.exit_status, 2);
  EXPECT_THAT(no_output.err, ::testing::HasSubstr("thumbnail needs --output"));
}

// ls --icons says where the shell finds each item's icon and what its thumbnail is; the icons
// as the shell draws them are left in the build folder (sample-icons/icon-sheet.png).
TEST_F(EndToEndTest, ListingIconsShowsWhereEachIconIsAndTheThumbnailsSize) {
  const json root = EmulatorJson({"ls", "/", "--icons"});
  std::map<std::string, json> items;
  for (const json& item : root.at("items")) items[item.at("name")] = item;
  ASSERT_TRUE(items.count("Pictures") && items.count("Welcome.md")) << root.dump();
  EXPECT_EQ(items["Pictures"].at("icon"),
            json({{"kind", "file"}, {"file", "shell32.dll"}, {"index", 4}}));
  EXPECT_EQ(items["Welcome.md"].at("icon").at("kind"), "systemImage");
  EXPECT_GE(items["Welcome.md"].at("icon").at("index").get<int>(), 0);
  // The service makes thumbnails of images only.
  EXPECT_TRUE(items["Welcome.md"].at("thumbnail").contains("none"));

  const json pictures = EmulatorJson({"ls", "/Pictures", "--icons"});
  for (const json& item : pictures.at("items")) {
    if (item.at("name") != "Sunset.jpg") continue;
    EXPECT_EQ(item.at("thumbnail"), json({{"width", 96}, {"height", 60}}));
  }

  const ProgramRun text = Emulator({"ls", "/", "--icons"});
  ASSERT_EQ(text.exit_status, 0) << text.err;
  EXPECT_THAT(text.out, ::testing::MatchesRegex("Name .* Icon\n(.*\n)*Pictures .* shell32.dll,4\n(.*\n)*"));

  const fs::path sheet = fs::current_path() / "sample-icons";
  const json drawn = EmulatorJson({"thumbnail", "/", "--size", "48", "--output", sheet.string()});
  EXPECT_TRUE(fs::exists(sheet / "icon-sheet.png")) << drawn.dump();
}

TEST_F(EndToEndTest, AnApplicationOpensAndSavesThroughTheNamespacesDialogs) {
  const ProgramRun opened = Emulator({"open-dialog", "/Projects/Roadmap.md"});
  ASSERT_EQ(opened.exit_status, 0) << opened.err;
  const std::string location = WindowsPath(workspace());
  EXPECT_EQ(opened.out, "path  " + location + "\\Projects\\Roadmap.md\n");
  // The path the application received is a file it can read.
  EXPECT_TRUE(std::ifstream(workspace() / "Projects" / "Roadmap.md").good());

  const json saved = EmulatorJson({"save-dialog", "--title", "Enregistrer sous", "--name",
                                   "Plan.txt", "/Projects"});
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved.at("path"), location + "\\Projects\\Plan.txt");
  EXPECT_TRUE(fs::exists(workspace() / "Projects" / "Plan.txt"));
  const json listing = EmulatorJson({"--host", "app", "ls", "/Projects"});
  std::set<std::string> names;
  for (const json& item : listing.at("items")) names.insert(item.at("name").get<std::string>());
  EXPECT_EQ(names.count("Plan.txt"), 1u) << listing.dump(2);
  ASSERT_TRUE(service_->WaitForLog(" PrepareToSaveFile ", std::chrono::seconds(10)));
  EXPECT_NE(service_->Log().find(" PrepareToOpenFile "), std::string::npos);
}

TEST_F(EndToEndTest, AFileChangedOnDiskShowsItsNewSizeInAWatchAndTheNextLs) {
  interop::ChildProcess watch;
  std::string failure;
  ASSERT_TRUE(watch.Start({TARN_SHELL_EMULATOR, "--json-lines", "watch", "--count", "1", "/"},
                          &failure))
      << failure;
  watch.CloseStdin();
  // The watch is ready once its view has listed the folder; until then a change goes unseen,
  // so the file changes until the watch tells of it, each time to a size whose text differs.
  std::set<std::string> sizes_written;
  std::string last_size;
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int kilobytes = 10; out.find('\n') == std::string::npos &&
                           std::chrono::steady_clock::now() < deadline;
       ++kilobytes) {
    std::ofstream(workspace() / "Welcome.md", std::ios::trunc) << std::string(kilobytes * 1024, 'x');
    last_size = std::to_string(kilobytes) + " KB";
    sizes_written.insert(last_size);
    pollfd ready{watch.stdout_fd(), POLLIN, 0};
    if (poll(&ready, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t count = read(watch.stdout_fd(), buffer, sizeof buffer);
    if (count > 0) out.append(buffer, static_cast<std::size_t>(count));
  }
  int exit_status = -1;
  ASSERT_TRUE(watch.WaitFor(kProgramTimeout, &exit_status));
  EXPECT_EQ(exit_status, 0);
  char buffer[4096];
  for (ssize_t count; (count = read(watch.stdout_fd(), buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(count));
  }
  std::vector<json> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(json::parse(line, nullptr, false));
    ASSERT_TRUE(lines.back().is_object()) << out;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].at("event"), "SHCNE_UPDATEITEM");
  EXPECT_EQ(lines[0].at("item"), "Welcome.md");
  // Within the cache lifetime only a dropped cache entry lets the view read the new size.
  std::optional<std::string> refreshed_size;
  for (const json& line : lines) {
    if (line.contains("refreshed") && line["refreshed"].at("column") == "Size") {
      EXPECT_EQ(line["refreshed"].at("item"), "Welcome.md");
      refreshed_size = line["refreshed"].at("value");
    }
  }
  ASSERT_TRUE(refreshed_size.has_value()) << out;
  EXPECT_EQ(sizes_written.count(*refreshed_size), 1u) << *refreshed_size;

  const json listing = EmulatorJson({"ls", "/"});
  std::optional<std::string> listed_size;
  for (const json& item : listing.at("items")) {
    if (item.at("name") == "Welcome.md") listed_size = item.at("values").at("Size");
  }
  EXPECT_EQ(listed_size, last_size) << listing.dump(2);
}

// The registrar says which file it wrote: the machine's, or with --user the user's alone.
TEST(ProgramMessages, TheRegistrarNamesTheFileItWrote) {
  const ScratchFolder scratch;
  const fs::path machine = scratch.path() / "machine.reg";
  const fs::path user = scratch.path() / "user.reg";
  setenv("TARN_REGISTRY_MACHINE", machine.c_str(), 1);
  setenv("TARN_REGISTRY_USER", user.c_str(), 1);
  const std::string module = "/opt/tarn/" TARN_NAMESPACE_GUID ".so";
  const std::string registered = "Registered namespace {" TARN_NAMESPACE_GUID "}: " + module;
  const ProgramRun for_user = RunProgram({TARN_REGISTER_NAMESPACE, "--user", module});
  EXPECT_EQ(for_user.exit_status, 0) << for_user.err;
  EXPECT_EQ(for_user.out, registered + "\nin " + user.string() + "\n");
  EXPECT_FALSE(fs::exists(machine));
  const ProgramRun for_all = RunProgram({TARN_REGISTER_NAMESPACE, module});
  EXPECT_EQ(for_all.exit_status, 0) << for_all.err;
  EXPECT_EQ(for_all.out, registered + "\nin " + machine.string() + "\n");
  unsetenv("TARN_REGISTRY_MACHINE");
  unsetenv("TARN_REGISTRY_USER");
}

}  // namespace

// The web view in Debian's headless Chromium (web_view_browser.py drives it): the page browses
// the sample workspace, sorts, renames, makes and deletes folders, uploads and downloads, shows
// a change on disk, draws a thumbnail, and shows a stopped service until it is back. The
// browser asks for the service to stop and start on lines of its own.
TEST_F(EndToEndTest, TheWebViewWorksInAHeadlessBrowser) {
  if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/chromedriver"))
    GTEST_SKIP() << "Chromium and its driver are not installed (scripts/install-deps.sh)";
  // Uploads are dropped from a staging folder, which the caller's local account reads.
  const std::vector<std::string> drops = {"--drop-account", std::string(kUser) + "=nobody"};
  StartService(drops);
  const std::string service_url = service_->url();
  interop::ChildProcess serve;
  std::string failure;
  ASSERT_TRUE(serve.Start({TARN_SHELL_EMULATOR, "serve", "--max-upload", "1"}, &failure))
      << failure;
  serve.CloseStdin();
  std::string printed;
  ASSERT_TRUE(ReadUntil(serve.stdout_fd(), "\n", printed)) << printed;
  const std::string page = printed.substr(0, printed.find('\n'));
  EXPECT_THAT(page, testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/\\?token=[0-9a-f]{32}"));

  interop::ChildProcess browser;
  ASSERT_TRUE(browser.Start({TARN_SYSTEM_PYTHON, TARN_WEB_VIEW_BROWSER, page, workspace().string(),
                             TARN_SHELL_EMULATOR, TARN_TEST_ARTIFACTS},
                            &failure))
      << failure;
  std::optional<PortHold> nothing_answers;
  std::string said, pending;
  while (ReadUntil(browser.stdout_fd(), "\n", pending)) {
    const std::string line = pending.substr(0, pending.find('\n'));
    pending.erase(0, line.size() + 1);
    std::string answer = "ok\n";
    if (line == "stop-service") {
      if (service_->Stop() != 0) answer = "stop it\n";
      nothing_answers.emplace(service_url);
    } else if (line == "start-service") {
      nothing_answers.reset();
      std::vector<std::string> again = drops;
      again.insert(again.end(), {"--listen", service_url});
      StartService(again);
    } else {
      said += line + "\n";
      continue;
    }
    ASSERT_EQ(write(browser.stdin_fd(), answer.data(), answer.size()),
              static_cast<ssize_t>(answer.size()));
  }
  said += pending;
  int exit_status = -1;
  ASSERT_TRUE(browser.WaitFor(kProgramTimeout, &exit_status)) << said;
  char errors[8192];
  const ssize_t count = read(browser.stderr_fd(), errors, sizeof errors);
  std::cout << said;
  EXPECT_EQ(exit_status, 0) << std::string(errors, count > 0 ? count : 0);
  EXPECT_TRUE(fs::exists(fs::path(TARN_TEST_ARTIFACTS) / "web-view-details.png"));
}
