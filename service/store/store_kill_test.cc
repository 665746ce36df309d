// The store killed at random moments while it changes the workspace. A child process makes
// new folders and files, renames, deletions, drops and new content of files, and tells the test
// each change the store acknowledged (before the change, what it is about to do); the test kills it
// with SIGKILL at a random moment, opens the workspace again and checks that the database and the
// files agree and that every acknowledged change is there, the one in flight either whole or not at
// all. Then a new child goes on, until a thousand changes have been acknowledged.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "service/store/testing/store_agreement.h"
#include "service/store/workspace_store.h"

namespace service {
namespace {

namespace fs = std::filesystem;
using testing::DatabasePaths;
using testing::DiskPaths;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int kAcknowledgedChanges = 1000;
constexpr auto kTimeLimit = std::chrono::seconds(120);
constexpr int kMaxKillDelayMs = 150;
constexpr std::size_t kMaxItems = 40;  // beyond it the child deletes more than it makes
constexpr std::u16string_view kUser = u"killer";

// One item of the workspace: what a child's acknowledgements and a walk of the store describe.
struct Entry {
  std::string parent;  // the parent's id; empty for the root
  std::string name;
  ItemKind kind = ItemKind::kFile;
  std::string content;  // of a file

  friend bool operator==(const Entry&, const Entry&) = default;
};
using Tree = std::map<std::string, Entry>;  // by id

// The entries of `tree` that `other` lacks or has otherwise, one a line.
std::string Differences(const Tree& tree, const Tree& other) {
  std::string text;
  for (const auto& [id, entry] : tree) {
    const auto found = other.find(id);
    if (found != other.end() && found->second == entry) continue;
    text += "  " + id + " in " + entry.parent + ": " + entry.name + " \"" + entry.content + "\"\n";
  }
  return text;
}

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

// The tree as the store shows it, from `folder` down; the files' content when `contents`.
void Walk(WorkspaceStore& store, const Item& folder, Tree* tree, bool contents = true) {
  Result<std::vector<Item>> children = store.ListChildren(folder.id);
  ASSERT_TRUE(children.ok()) << children.status().message();
  for (const Item& child : *children) {
    Entry entry{Utf8(folder.id), Utf8(child.name), child.kind, ""};
    if (!child.is_folder() && contents) {
      Result<std::vector<std::uint8_t>> content = store.ReadFile(child.id);
      ASSERT_TRUE(content.ok()) << content.status().message();
      entry.content.assign(content->begin(), content->end());
    }
    (*tree)[Utf8(child.id)] = entry;
    if (child.is_folder()) Walk(store, child, tree, contents);
  }
}

// A change a child makes, as it reports it: the words of its line.
using Change = std::vector<std::string>;

Change Words(const std::string& line) {
  std::istringstream in(line);
  Change words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void Tell(int fd, const std::string& line) {
  const std::string text = line + "\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// The child: changes the workspace at random and reports each change on `fd`, "begin ..."
// before and "done ..." once the store acknowledged it. Ends after `changes` of them.
void MakeChanges(const fs::path& workspace, const fs::path& outside, unsigned seed, int changes,
                 int fd) {
  Result<std::unique_ptr<WorkspaceStore>> opened = WorkspaceStore::Open(workspace);
  if (!opened.ok()) _exit(3);
  WorkspaceStore& store = **opened;
  std::mt19937 random(seed);
  const Item root = *store.Root();
  for (int made = 0; made < changes; ++made) {
    Tree tree;
    Walk(store, root, &tree, false);
    std::vector<std::string> folders = {Utf8(root.id)}, files, items;
    for (const auto& [id, entry] : tree) {
      items.push_back(id);
      (entry.kind == ItemKind::kFolder ? folders : files).push_back(id);
    }
    const auto pick = [&](const std::vector<std::string>& from) {
      return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    const std::string folder = pick(folders);
    const std::string name = "n" + std::to_string(random());
    const std::u16string folder16 = platform::Utf8ToUtf16(folder);
    int kind = std::uniform_int_distribution<int>(0, 5)(random);
    if (items.empty()) kind = 0;
    if (files.empty() && kind == 4) kind = 1;  // no file to write anew
    if (tree.size() > kMaxItems && kind < 2) kind = 3;
    switch (kind) {
      case 0: {
        Tell(fd, "begin create " + folder + " " + name);
        Result<Item> made_folder = store.CreateFolder(folder16, platform::Utf8ToUtf16(name), kUser);
        if (made_folder.ok())
          Tell(fd, "done create " + folder + " " + name + " " + Utf8(made_folder->id));
        break;
      }
      case 1: {
        const std::string content = "content of " + name;
        Tell(fd, "begin write " + folder + " " + name + " " + content);
        Result<Item> file = store.WriteFile(
            folder16, platform::Utf8ToUtf16(name),
            std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
            kUser);
        if (file.ok()) Tell(fd, "done write " + folder + " " + name + " " + Utf8(file->id));
        break;
      }
      case 2: {
        const std::string id = pick(items);
        Tell(fd, "begin rename " + id + " " + name);
        if (store.Rename(platform::Utf8ToUtf16(id), platform::Utf8ToUtf16(name), kUser).ok()) {
          Tell(fd, "done rename " + id + " " + name);
        }
        break;
      }
      case 3: {
        const std::string id = pick(items);
        Tell(fd, "begin delete " + id);
        const std::u16string ids[] = {platform::Utf8ToUtf16(id)};
        if (store.Delete(ids).ok()) Tell(fd, "done delete " + id);
        break;
      }
      case 4: {
        const std::string id = pick(files);
        const Entry& file = tree[id];
        const std::string content = "content of " + name;
        Tell(fd, "begin overwrite " + id + " " + name);
        Result<Item> written = store.WriteFile(
            platform::Utf8ToUtf16(file.parent), platform::Utf8ToUtf16(file.name),
            std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
            kUser);
        if (written.ok()) Tell(fd, "done overwrite " + id + " " + name);
        break;
      }
      default: {
        Tell(fd, "begin drop " + folder);
        const fs::path sources[] = {outside / "dropped.txt"};
        Result<std::vector<Item>> copied = store.CopyIn(folder16, sources, kUser);
        if (copied.ok()) {
          // The name last: a numbered one ("dropped (2).txt") holds a space.
          Tell(fd, "done drop " + folder + " " + Utf8(copied->at(0).id) + " " +
                       Utf8(copied->at(0).name));
        }
      }
    }
  }
  _exit(0);
}

class StoreKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "tarn-kill-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    fs::create_directories(workspace());
    fs::create_directories(outside());
    std::ofstream(outside() / "dropped.txt") << kDropped;
    Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(workspace());
    ASSERT_TRUE(store.ok());
    root_ = Utf8((*store)->Root()->id);
  }
  void TearDown() override { fs::remove_all(scratch_); }

  fs::path workspace() const { return scratch_ / "ws"; }
  fs::path outside() const { return scratch_ / "outside"; }

  // Applies an acknowledged change to `tree`. `done` is the "done ..." line's words.
  static void Apply(const Change& done, Tree* tree) {
    const std::string& what = done[1];
    if (what == "create") (*tree)[done[4]] = Entry{done[2], done[3], ItemKind::kFolder, ""};
    if (what == "write")
      (*tree)[done[4]] = Entry{done[2], done[3], ItemKind::kFile, "content of " + done[3]};
    if (what == "drop") {
      std::string name = done[4];
      for (std::size_t i = 5; i < done.size(); ++i) name += " " + done[i];
      (*tree)[done[3]] = Entry{done[2], name, ItemKind::kFile, kDropped};
    }
    if (what == "rename") (*tree)[done[2]].name = done[3];
    if (what == "overwrite") (*tree)[done[2]].content = "content of " + done[3];
    if (what == "delete") {
      std::set<std::string> gone = {done[2]};
      for (bool more = true; more;) {  // and everything below it
        more = false;
        for (const auto& [id, entry] : *tree) {
          if (gone.contains(entry.parent) && gone.insert(id).second) more = true;
        }
      }
      for (const std::string& id : gone) tree->erase(id);
    }
  }

  // Whether `actual` is `expected` with the change `begun` (a "begin ..." line's words) made
  // whole; a new item's id is whatever the store gave it.
  static bool WithChangeMade(const Tree& expected, const Change& begun, const Tree& actual) {
    const std::string& what = begun[1];
    if (what == "rename" || what == "delete" || what == "overwrite") {
      Tree changed = expected;
      Change done = begun;
      done[0] = "done";
      Apply(done, &changed);
      return changed == actual;
    }
    // A new item: the one id of `actual` that `expected` lacks, with the rest the same.
    if (actual.size() != expected.size() + 1) return false;
    for (const auto& [id, entry] : actual) {
      if (expected.contains(id)) continue;
      Tree changed = expected;
      changed[id] = entry;
      if (changed != actual || entry.parent != begun[2]) return false;
      if (what == "create") return entry.name == begun[3] && entry.kind == ItemKind::kFolder;
      if (what == "write")
        return entry.name == begun[3] && entry.content == "content of " + begun[3];
      return entry.content == kDropped;
    }
    return false;
  }

  static constexpr char kDropped[] = "a file from outside the workspace";

  fs::path scratch_;
  std::string root_;
};

TEST_F(StoreKillTest, EveryAcknowledgedChangeSurvivesAKillAndTheDatabaseAgreesWithTheDisk) {
  std::mt19937 random(20261225);
  Tree model;  // every acknowledged change
  int acknowledged = 0, kills = 0, in_flight_made = 0;
  const auto start = steady_clock::now();
  while (acknowledged < kAcknowledgedChanges && steady_clock::now() - start < kTimeLimit) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const unsigned seed = random();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      MakeChanges(workspace(), outside(), seed, kAcknowledgedChanges - acknowledged, pipe_fds[1]);
    }
    close(pipe_fds[1]);

    // Reads the child's reports until a random moment after its first change began (it has
    // opened the store by then), then kills it, then reads what it wrote before it died.
    std::string reports;
    bool ended = false;
    const auto read_some = [&](int timeout_ms) {
      pollfd ready{pipe_fds[0], POLLIN, 0};
      if (poll(&ready, 1, timeout_ms) <= 0) return;
      char buffer[4096];
      const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
      if (got <= 0) ended = true;
      if (got > 0) reports.append(buffer, static_cast<std::size_t>(got));
    };
    while (!ended && reports.empty()) read_some(10000);
    const auto kill_at = steady_clock::now() + milliseconds(std::uniform_int_distribution<int>(
                                                   0, kMaxKillDelayMs)(random));
    while (!ended && steady_clock::now() < kill_at) {
      read_some(static_cast<int>(std::max<long>(
          1, std::chrono::duration_cast<milliseconds>(kill_at - steady_clock::now()).count())));
    }
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "the child failed with status " << status;
    kills += WIFSIGNALED(status);
    while (!ended) read_some(1000);
    close(pipe_fds[0]);

    std::optional<Change> begun;
    std::istringstream lines(reports);
    for (std::string line; std::getline(lines, line);) {
      if (lines.eof() && !reports.ends_with('\n')) break;  // cut short by the kill
      const Change change = Words(line);
      if (change[0] == "begin") {
        begun = change;
      } else {
        Apply(change, &model);
        begun.reset();
        ++acknowledged;
      }
    }

    // The restarted store: the database and the disk agree, before any lookup mends either.
    Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(workspace());
    ASSERT_TRUE(store.ok()) << store.status().message();
    ASSERT_EQ(DatabasePaths(workspace()), DiskPaths(workspace())) << "after kill " << kills;
    Tree actual;
    Walk(**store, *(*store)->Root(), &actual);
    if (actual != model) {
      ASSERT_TRUE(begun && WithChangeMade(model, *begun, actual))
          << "after kill " << kills << ", with the change in flight '"
          << (begun ? (*begun)[1] + " " + (*begun)[2] : "none") << "', only acknowledged:\n"
          << Differences(model, actual) << "only found:\n"
          << Differences(actual, model);
      ++in_flight_made;
      model = actual;
    }
  }
  EXPECT_GE(acknowledged, kAcknowledgedChanges) << "in the time limit, after " << kills << " kills";
  std::printf("%d changes acknowledged, %d kills, %d changes in flight found made\n", acknowledged,
              kills, in_flight_made);
}

}  // namespace
}  // namespace service
