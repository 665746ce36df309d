/*
 * Runs a WorkspaceStore against a real folder tree and the SQLite database it keeps below .tarn.
 * The fixture makes a scratch directory holding a workspace and a sibling folder outside it, opens
 * the store and fetches the root item that the helpers use as default parent. Tests then change
 * things from two sides, through the store and behind its back through the file system or a second
 * database connection, and compare items, status codes and the tree on disk. Closing and reopening
 * the store within a test stands for a service restart. The old store must be gone before the next
 * one opens, because a workspace admits one store at a time.
 */
#include "service/store/workspace_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "platform/text.h"
#include "service/store/name_rules.h"

namespace service {
namespace {

namespace fs = std::filesystem;

// The helpers act as this user; tests pass other names such as u"bob" where they need to tell
// modified_by from created_by.
constexpr std::u16string_view kUser = u"alice";

// Every test gets a fresh scratch directory and store, so leftovers such as injected triggers or
// broken links cannot reach another test.
class WorkspaceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "tarn-store-XXXXXX";
    // mkdtemp writes the chosen name over the XXXXXX in place, so the pattern has to be a mutable
    // string and names the real directory only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    workspace_ = scratch_ / "ws";
    // Being a sibling of the workspace, this folder can also be reached from inside it by the
    // relative path "../outside", which the link test uses.
    outside_ = scratch_ / "outside";
    fs::create_directories(workspace_);
    fs::create_directories(outside_);
    Reopen();
  }
  void TearDown() override {
    // The store goes first, since it works on files below scratch_ and holds a callback into this
    // fixture.
    store_.reset();
    fs::remove_all(scratch_);
  }

  // Closes the current store before opening the next, as a second store on the same workspace
  // would be refused with kAlreadyExists. Items fetched earlier are plain copies, so their ids can
  // be looked up again in the new store.
  void Reopen() {
    store_.reset();
    WorkspaceStore::Options options;
    options.busy_timeout = std::chrono::milliseconds(100);
    // The view is copied into a string that the fixture owns. Notes pile up across calls to
    // Reopen, since nothing clears the list.
    options.note = [this](std::string_view note) { notes_.emplace_back(note); };
    Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(workspace_, options);
    ASSERT_TRUE(store.ok()) << store.status().message();
    store_ = std::move(store).value();
    Result<Item> root = store_->Root();
    ASSERT_TRUE(root.ok()) << root.status().message();
    root_ = *root;
  }

  // A null parent means the workspace root. A failure is recorded without stopping the test, and
  // an empty Item comes back, because the ASSERT macros cannot be used in a function that returns
  // a value.
  Item MakeFolder(std::u16string_view name, const Item* parent = nullptr) {
    Result<Item> folder = store_->CreateFolder((parent ? *parent : root_).id, name, kUser);
    EXPECT_TRUE(folder.ok()) << folder.status().message();
    return folder.ok() ? *folder : Item();
  }
  // Goes through WriteFile, so a name that is already taken by a file replaces its content and
  // returns the same item, even if the case differs: u"plan.md" after u"Plan.md" yields the first
  // item again.
  Item MakeFile(std::u16string_view name, std::string_view content, const Item* parent = nullptr) {
    Result<Item> file = store_->WriteFile(
        (parent ? *parent : root_).id, name,
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), kUser);
    EXPECT_TRUE(file.ok()) << file.status().message();
    return file.ok() ? *file : Item();
  }

  // Keeps the order in which the store lists the children. Tests compare that order exactly, and
  // it puts capitals before small letters: Case.txt, Only.txt, case.txt.
  std::vector<std::u16string> Names(const Item& folder) {
    Result<std::vector<Item>> children = store_->ListChildren(folder.id);
    EXPECT_TRUE(children.ok()) << children.status().message();
    std::vector<std::u16string> names;
    if (children.ok()) {
      for (const Item& child : *children) names.push_back(child.name);
    }
    return names;
  }

  // Bypasses the store, which therefore has no record of the file until it next looks at the
  // folder. The temporary stream is flushed and closed at the end of the statement, so the content
  // is on disk when this returns.
  static void WriteOnDisk(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  // Opening follows symbolic links, so for a link this gives the content of its target.
  static std::string ReadOnDisk(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Everything below `folder`, as sorted relative paths.
  static std::vector<std::string> TreeOf(const fs::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string path = fs::relative(entry.path(), folder).string();
      // The prefix is tested on the whole relative path, so this drops top-level entries that
      // begin with .tarn and whatever lies below them, but not a deeper entry of such a name.
      if (!path.starts_with(".tarn")) paths.push_back(path);
    }
    // Directory iteration has no fixed order; sorting makes the result comparable with a literal
    // list or an earlier snapshot.
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // Makes every later `event` (UPDATE, DELETE, INSERT) on items fail, as a full or broken
  // database would, through a connection of another program.
  void FailDatabase(std::string_view event) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((workspace_ / ".tarn/metadata.sqlite").c_str(), &db), SQLITE_OK);
    // The trigger is stored in the database file, so it also hits the store's own connection and
    // stays until it is dropped. Its name is built from the event, "DELETE" giving fail_DELETE,
    // and its text 'injected failure' becomes the SQLite error message.
    const std::string sql = "CREATE TRIGGER fail_" + std::string(event) + " BEFORE " +
                            std::string(event) +
                            " ON items BEGIN SELECT RAISE(ABORT, 'injected failure'); END";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  // Folds the outcome into one string, so a test can compare content and errors alike: the content
  // if all goes well, the message of a failed lookup, or "?" if the item was found but could not
  // be read.
  std::string ContentAt(std::vector<std::u16string> names) {
    Result<Item> item = store_->FindByPath(names);
    if (!item.ok()) return item.status().message();
    Result<std::vector<std::uint8_t>> content = store_->ReadFile(item->id);
    return content.ok() ? std::string(content->begin(), content->end()) : "?";
  }

  fs::path scratch_, workspace_, outside_;
  std::unique_ptr<WorkspaceStore> store_;
  // Fetched anew by each Reopen; its id is expected to be the same every time.
  Item root_;
  std::vector<std::string> notes_;  // what the store told of entries it left out
};

// An item has two identifiers, id and tarn_id. They must differ from each other and between items,
// and both must outlast a rename and a restart.
TEST_F(WorkspaceStoreTest, IdsSurviveRestartAndRename) {
  const Item folder = MakeFolder(u"Reports");
  const Item file = MakeFile(u"q1.txt", "figures", &folder);
  EXPECT_FALSE(file.id.empty());
  EXPECT_FALSE(file.tarn_id.empty());
  EXPECT_NE(file.id, file.tarn_id);
  EXPECT_NE(file.id, folder.id);
  EXPECT_NE(file.tarn_id, folder.tarn_id);

  // Another user renames the file, so that the checks can see modified_by change to bob while
  // created_by stays with the first user.
  Result<Item> renamed = store_->Rename(file.id, u"q1-final.txt", u"bob");
  ASSERT_TRUE(renamed.ok()) << renamed.status().message();
  EXPECT_EQ(renamed->id, file.id);
  EXPECT_EQ(renamed->tarn_id, file.tarn_id);
  EXPECT_EQ(renamed->properties.modified_by, u"bob");

  // The new store has nothing in memory from before, so the ids and properties checked from here
  // on must have been kept on disk.
  Reopen();
  Result<Item> found = store_->FindById(file.id);
  ASSERT_TRUE(found.ok()) << found.status().message();
  EXPECT_EQ(found->name, u"q1-final.txt");
  EXPECT_EQ(found->tarn_id, file.tarn_id);
  EXPECT_EQ(found->properties.created_by, kUser);
  EXPECT_EQ(store_->Root()->id, root_.id);
  const std::vector<std::u16string> path = {u"Reports", u"q1-final.txt"};
  EXPECT_EQ(store_->FindByPath(path)->id, file.id);
  EXPECT_EQ(*store_->RelativePath(file.id), u"Reports\\q1-final.txt");
  EXPECT_EQ(*store_->AbsolutePath(file.id), workspace_ / "Reports" / "q1-final.txt");
  // Builds the expected location by hand: drive Z: stands for the root of the host file system and
  // slashes turn into backslashes, so /tmp/x/ws becomes Z:\tmp\x\ws.
  std::u16string windows = u"Z:" + platform::Utf8ToUtf16(workspace_.string());
  std::replace(windows.begin(), windows.end(), u'/', u'\\');
  EXPECT_EQ(store_->windows_location(), windows);
  EXPECT_EQ(*store_->WindowsPath(file.id), windows + u"\\Reports\\q1-final.txt");
}

// Adds, removes and renames files without the store, whose next listing has to bring its records
// into line with the disk.
TEST_F(WorkspaceStoreTest, PicksUpChangesMadeBehindItsBack) {
  const Item kept = MakeFile(u"kept.txt", "1");
  const Item removed = MakeFile(u"removed.txt", "2");
  const Item renamed = MakeFile(u"before.txt", "3");
  WriteOnDisk(workspace_ / "added.txt", "4");
  fs::remove(workspace_ / "removed.txt");
  fs::rename(workspace_ / "before.txt", workspace_ / "after.txt");

  Result<std::vector<Item>> children = store_->ListChildren(root_.id);
  ASSERT_TRUE(children.ok()) << children.status().message();
  ASSERT_EQ(children->size(), 3u);
  // The fixed positions rely on the order by name: "added" comes before "after" because d precedes
  // f, and "kept" comes last.
  EXPECT_EQ((*children)[0].name, u"added.txt");
  EXPECT_FALSE((*children)[0].id.empty());
  EXPECT_FALSE((*children)[0].tarn_id.empty());
  EXPECT_EQ((*children)[0].size, 1u);
  EXPECT_FALSE((*children)[0].properties.created_by.empty());  // the file's owner
  EXPECT_EQ((*children)[1].name, u"after.txt");
  EXPECT_NE((*children)[1].id, renamed.id);  // renamed by others: a new item
  EXPECT_EQ((*children)[2].id, kept.id);

  // The same ids on the next look, and none for what is gone.
  EXPECT_EQ(store_->ListChildren(root_.id)->at(0).id, (*children)[0].id);
  // The file renamed on disk counts as gone under its old id, just like the removed one.
  for (const Item& gone : {removed, renamed}) {
    Result<Item> found = store_->FindById(gone.id);
    EXPECT_EQ(found.status().code(), StatusCode::kNotFound);
  }
}

// A lookup by id has to check the disk, not just the records. The message still names the old
// path, and says file or folder as fits the item, although the whole subtree is gone.
TEST_F(WorkspaceStoreTest, LookupsNoticeVanishedItemsWithAClearReason) {
  const Item folder = MakeFolder(u"Reports");
  const Item file = MakeFile(u"q1.txt", "x", &folder);
  fs::remove_all(workspace_ / "Reports");
  const Status status = store_->FindById(file.id).status();
  EXPECT_EQ(status.code(), StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "The file 'Reports\\q1.txt' no longer exists.");
  // The folder must still be known by name here, even though the lookup before has already found
  // its child missing.
  EXPECT_EQ(store_->ListChildren(folder.id).status().message(),
            "The folder 'Reports' no longer exists.");
}

TEST_F(WorkspaceStoreTest, ListsFoldersAndFilesFlaggingDotFilesAsHidden) {
  const Item folder = MakeFolder(u"Docs");
  MakeFile(u".secret", "s");
  MakeFile(u"\u041e\u0442\u0447\u0451\u0442 \u5831\u544a.md", "m");
  // Not items: links, and names a Windows file system cannot hold.
  fs::create_symlink("/etc/hostname", workspace_ / "link");
  WriteOnDisk(workspace_ / "a:b.txt", "");
  // The byte 0xff cannot occur in UTF-8, so this name has no UTF-16 form that an item could carry.
  WriteOnDisk(workspace_ / "\xff.txt", "");

  Result<std::vector<Item>> children = store_->ListChildren(root_.id);
  ASSERT_TRUE(children.ok()) << children.status().message();
  // Of six entries, three are items. The dot sorts before capital letters and Cyrillic after them,
  // which fixes the positions checked below.
  ASSERT_EQ(children->size(), 3u);
  EXPECT_EQ((*children)[0].name, u".secret");
  EXPECT_TRUE((*children)[0].hidden);
  EXPECT_EQ((*children)[1].id, folder.id);
  EXPECT_TRUE((*children)[1].is_folder());
  EXPECT_FALSE((*children)[1].hidden);
  EXPECT_EQ((*children)[2].name, u"\u041e\u0442\u0447\u0451\u0442 \u5831\u544a.md");
  EXPECT_EQ(store_->ListChildren((*children)[2].id).status().code(),
            StatusCode::kInvalidArgument);  // a file has no children
}

// A link is followed while its target lies in the workspace and following it does not lead back
// into a folder already on the path. Items are then listed and read under the link's own name.
TEST_F(WorkspaceStoreTest, FollowsLinksThatStayInTheTree) {
  const Item docs = MakeFolder(u"docs");
  MakeFile(u"a.txt", "inside", &docs);
  MakeFolder(u"b");
  WriteOnDisk(outside_ / "secret.txt", "outside");
  fs::create_symlink("docs", workspace_ / "docs link");
  fs::create_symlink("docs/a.txt", workspace_ / "a link.txt");
  // None of these is followed.
  fs::create_symlink(outside_ / "secret.txt", workspace_ / "out.txt");
  // A relative target is resolved from the folder that holds the link, so this one leaves the
  // workspace and reaches outside_.
  fs::create_symlink("../outside", workspace_ / "out");
  // Points at the workspace itself; followed, it would contain itself without end. The link
  // docs/up made next does the same one level down.
  fs::create_symlink(".", workspace_ / "here");
  fs::create_symlink("..", workspace_ / "docs" / "up");
  // This link by itself is followed and is listed as a child of docs below. The loop arises only
  // with the link made next in b.
  fs::create_symlink("../b", workspace_ / "docs" / "to b");
  fs::create_symlink("../docs", workspace_ / "b" / "back");  // docs/to b/back is docs again
  // A link that names itself never resolves to a file or folder.
  fs::create_symlink("self", workspace_ / "self");
  fs::create_symlink("gone", workspace_ / "dangling");
  // The target is inside the workspace but is the store's own record folder, which must not become
  // reachable under another name.
  fs::create_symlink(".tarn", workspace_ / "records");

  EXPECT_EQ(Names(root_),
            (std::vector<std::u16string>{u"a link.txt", u"b", u"docs", u"docs link"}));
  EXPECT_EQ(Names(docs), (std::vector<std::u16string>{u"a.txt", u"to b"}));
  EXPECT_EQ(ContentAt({u"docs link", u"a.txt"}), "inside");
  EXPECT_EQ(ContentAt({u"a link.txt"}), "inside");
  for (std::vector<std::u16string> names :
       std::vector<std::vector<std::u16string>>{{u"out.txt"},
                                                {u"out", u"secret.txt"},
                                                {u"here"},
                                                {u"docs", u"up"},
                                                {u"docs", u"to b", u"back"},
                                                {u"self"},
                                                {u"dangling"},
                                                {u"records", u"metadata.sqlite"}}) {
    // Names the path in a failure message, as the same assertion runs for each row.
    SCOPED_TRACE(platform::Utf16ToUtf8(names.front()));
    EXPECT_EQ(store_->FindByPath(names).status().code(), StatusCode::kNotFound);
  }
  EXPECT_EQ(store_->FindByPath(std::vector<std::u16string>{u"out.txt"}).status().message(),
            "'out.txt' is no item: it is a link that leads out of the workspace.");

  // Writing through a link writes its file; deleting the link leaves the file.
  MakeFile(u"A LINK.TXT", "rewritten");
  // The link was matched in another case and must still be a link: a write that simply put a new
  // file in its place would leave docs/a.txt with the old content.
  EXPECT_TRUE(fs::is_symlink(workspace_ / "a link.txt"));
  EXPECT_EQ(ReadOnDisk(workspace_ / "docs" / "a.txt"), "rewritten");
  Result<Item> file_link = store_->FindByPath(std::vector<std::u16string>{u"a link.txt"});
  ASSERT_TRUE(file_link.ok()) << file_link.status().message();
  ASSERT_TRUE(store_->Delete(std::vector<std::u16string>{file_link->id}).ok());
  EXPECT_EQ(ReadOnDisk(workspace_ / "docs" / "a.txt"), "rewritten");

  // A link turned outward after its items were found takes them out of reach.
  Result<Item> through = store_->FindByPath(std::vector<std::u16string>{u"docs link", u"a.txt"});
  ASSERT_TRUE(through.ok()) << through.status().message();
  // The outside file has the same name as the one found through the link, so a store that followed
  // the turned link would succeed and return "outside" instead of failing.
  WriteOnDisk(outside_ / "a.txt", "outside");
  fs::remove(workspace_ / "docs link");
  fs::create_symlink(outside_, workspace_ / "docs link");
  EXPECT_EQ(store_->ReadFile(through->id).status().code(), StatusCode::kNotFound);
  EXPECT_EQ(store_->WriteFile(through->id, u"new.txt", {}, kUser).status().code(),
            StatusCode::kNotFound);
  // The status alone is not enough; these two checks show that nothing was created or changed
  // beyond the workspace.
  EXPECT_FALSE(fs::exists(outside_ / "new.txt"));
  EXPECT_EQ(ReadOnDisk(outside_ / "a.txt"), "outside");
}

// Entries that cannot be items are skipped, but the reason is told through the note callback, once
// for each entry however often the folder is listed.
TEST_F(WorkspaceStoreTest, TellsOnceOfEachEntryItLeavesOut) {
  WriteOnDisk(workspace_ / "bad\xff.txt", "");
  WriteOnDisk(workspace_ / "tab\tname", "");
  WriteOnDisk(workspace_ / "a:b.txt", "");
  // A named pipe has to be recognised by its type, since opening one to read would wait for a
  // writer.
  ASSERT_EQ(mkfifo((workspace_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/etc", workspace_ / "etc");
  Names(root_);
  // The second listing meets the same five entries again and must add no notes.
  Names(root_);
  // The notes come in the order in which the entries were met, which is not fixed, so they are
  // sorted before the comparison.
  std::sort(notes_.begin(), notes_.end());
  EXPECT_EQ(notes_, (std::vector<std::string>{
                        "left out a:b.txt: a Windows file system cannot hold its name: The name "
                        "'a:b.txt' contains ':', which a file name cannot hold.",
                        "left out bad\\xff.txt: its name is not valid UTF-8",
                        "left out etc: it is a link that leads out of the workspace",
                        "left out pipe: it is neither a file nor a folder, nor a link that leads "
                        "to one",
                        "left out tab\\x09name: a Windows file system cannot hold its name: The "
                        "name 'tab\tname' contains a control character."}));
}

// Needs a file system that tells case apart; otherwise the second write would replace the first
// file and only two would remain.
TEST_F(WorkspaceStoreTest, NamesDifferingOnlyInCaseStayTwoItems) {
  WriteOnDisk(workspace_ / "Case.txt", "upper");
  WriteOnDisk(workspace_ / "case.txt", "lower");
  WriteOnDisk(workspace_ / "Only.txt", "only");
  EXPECT_EQ(Names(root_), (std::vector<std::u16string>{u"Case.txt", u"Only.txt", u"case.txt"}));
  // An exact match first, then the one match in another case; none where several match.
  EXPECT_EQ(ContentAt({u"Case.txt"}), "upper");
  EXPECT_EQ(ContentAt({u"case.txt"}), "lower");
  EXPECT_EQ(ContentAt({u"ONLY.TXT"}), "only");
  // ContentAt passes on the lookup's message here, so this checks that an ambiguous name is
  // explained and not settled by picking one.
  EXPECT_EQ(ContentAt({u"CASE.TXT"}),
            "The name 'CASE.TXT' could mean 'Case.txt' and 'case.txt', which differ only in case; "
            "give one exactly.");
  EXPECT_EQ(store_->FindChild(root_.id, u"cAsE.txt").status().code(), StatusCode::kNotFound);
  // A write under an ambiguous name must neither choose one of the two files nor add a third, as
  // the tree below confirms.
  EXPECT_FALSE(store_->WriteFile(root_.id, u"CASE.TXT", {}, kUser).ok());
  EXPECT_EQ(TreeOf(workspace_), (std::vector<std::string>{"Case.txt", "Only.txt", "case.txt"}));
}

// A path comes as a list of single names. Each must match a child of the folder before it, so
// "..", a name with a slash in it and the store's own folder match nothing.
TEST_F(WorkspaceStoreTest, PathLookupsStayInsideTheWorkspace) {
  const Item folder = MakeFolder(u"Reports");
  const Item file = MakeFile(u"Q1.txt", "x", &folder);
  const std::vector<std::u16string> other_case = {u"REPORTS", u"q1.TXT"};
  EXPECT_EQ(store_->FindByPath(other_case)->id, file.id);
  EXPECT_EQ(store_->FindChild(folder.id, u"q1.txt")->id, file.id);
  EXPECT_EQ(store_->FindChild(folder.id, u"..").status().code(), StatusCode::kNotFound);
  for (std::vector<std::u16string> names :
       std::vector<std::vector<std::u16string>>{{u"Reports", u".."},
                                                {u".."},
                                                {u"Reports/Q1.txt"},
                                                {u"/etc"},
                                                {u".tarn"},
                                                {u"Reports", u"Q1.txt", u"below-a-file"}}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(names.back()));
    EXPECT_EQ(store_->FindByPath(names).status().code(), StatusCode::kNotFound);
  }
}

// Another item's name in different case is a conflict, but the item's own name in different case
// is a valid rename, so the conflict check has to leave out the item itself.
TEST_F(WorkspaceStoreTest, RenameFollowsTheCaseRulesOfWindowsNames) {
  const Item notes = MakeFile(u"notes.txt", "n");
  MakeFile(u"Todo.txt", "t");
  EXPECT_EQ(store_->Rename(notes.id, u"TODO.TXT", kUser).status().code(),
            StatusCode::kAlreadyExists);
  Result<Item> recased = store_->Rename(notes.id, u"Notes.txt", kUser);
  ASSERT_TRUE(recased.ok()) << recased.status().message();
  EXPECT_EQ(Names(root_), (std::vector<std::u16string>{u"Notes.txt", u"Todo.txt"}));

  // In turn: a forbidden character, a trailing dot, a reserved device name, an empty name, the
  // parent folder and a path separator.
  for (std::u16string_view bad : {u"a:b", u"x.", u"CON", u"", u"..", u"a/b"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(bad));
    EXPECT_EQ(store_->Rename(notes.id, bad, kUser).status().code(), StatusCode::kInvalidName);
  }
  // The name is valid; it is the root that cannot be renamed, hence kInvalidArgument and not
  // kInvalidName.
  EXPECT_EQ(store_->Rename(root_.id, u"x", kUser).status().code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(TreeOf(workspace_), (std::vector<std::string>{"Notes.txt", "Todo.txt"}));
}

// A rename changes both the folder on disk and its record. If the record cannot be changed, the
// disk must show the old name as well.
TEST_F(WorkspaceStoreTest, RenameChangesNothingWhenTheDatabaseFails) {
  const Item folder = MakeFolder(u"Reports");
  const Item file = MakeFile(u"q1.txt", "x", &folder);
  // The trigger goes in only after the items exist, so that it meets the rename and not the setup.
  FailDatabase("UPDATE");
  const Status status = store_->Rename(folder.id, u"Archive", kUser).status();
  EXPECT_EQ(status.code(), StatusCode::kDatabaseError);
  // SQLite's own text has to reach the caller within the status message.
  EXPECT_NE(status.message().find("injected failure"), std::string::npos) << status.message();
  EXPECT_EQ(TreeOf(workspace_), (std::vector<std::string>{"Reports", "Reports/q1.txt"}));
  EXPECT_EQ(store_->FindById(folder.id)->name, u"Reports");
  // The file inside is looked up too, as its path runs through the folder whose rename failed.
  EXPECT_EQ(*store_->RelativePath(file.id), u"Reports\\q1.txt");
}

TEST_F(WorkspaceStoreTest, DeleteRemovesWholeTreesAllOrNothing) {
  const Item folder = MakeFolder(u"Reports");
  const Item inner = MakeFolder(u"2024", &folder);
  const Item file = MakeFile(u"q1.txt", "x", &inner);
  const Item other = MakeFile(u"other.txt", "y");
  const std::vector<std::string> before = TreeOf(workspace_);

  // One id that no longer exists stops the whole deletion before anything changes.
  const std::vector<std::u16string> with_unknown = {other.id, u"no-such-id"};
  EXPECT_EQ(store_->Delete(with_unknown).code(), StatusCode::kNotFound);
  FailDatabase("DELETE");
  // Both ids are valid, so this deletion gets past the check for unknown ids and fails at the
  // database, after which the tree must equal the snapshot.
  const std::vector<std::u16string> both = {folder.id, other.id};
  EXPECT_EQ(store_->Delete(both).code(), StatusCode::kDatabaseError);
  EXPECT_EQ(TreeOf(workspace_), before);
  EXPECT_EQ(store_->FindById(file.id)->name, u"q1.txt");

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((workspace_ / ".tarn/metadata.sqlite").c_str(), &db), SQLITE_OK);
  // Drops the trigger by the name FailDatabase gave it, so that the same store can delete again.
  sqlite3_exec(db, "DROP TRIGGER fail_DELETE", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // The file is given together with the folder that contains it. Deleting one must not make the
  // other count as missing and fail the call.
  const std::vector<std::u16string> nested = {file.id, folder.id, other.id};
  ASSERT_TRUE(store_->Delete(nested).ok());
  EXPECT_TRUE(TreeOf(workspace_).empty());
  // Once a deletion has succeeded, nothing may stay behind in the trash folder either.
  EXPECT_TRUE(fs::is_empty(workspace_ / ".tarn/trash"));
  for (const Item& item : {folder, inner, file, other}) {
    EXPECT_EQ(store_->FindById(item.id).status().code(), StatusCode::kNotFound);
  }
  const std::vector<std::u16string> root = {root_.id};
  EXPECT_EQ(store_->Delete(root).code(), StatusCode::kInvalidArgument);
}

// The first folder has no number and the next gets (2); there is no (1).
TEST_F(WorkspaceStoreTest, NewFoldersGetTheFirstFreeNumber) {
  EXPECT_EQ(store_->CreateNewFolder(root_.id, kUser)->name, u"New folder");
  EXPECT_EQ(store_->CreateNewFolder(root_.id, kUser)->name, u"New folder (2)");
  // Made on disk without the store and in another case, yet it takes number 3, so the next free
  // one is 4.
  fs::create_directory(workspace_ / "new FOLDER (3)");
  EXPECT_EQ(store_->CreateNewFolder(root_.id, kUser)->name, u"New folder (4)");
  // Unlike CreateNewFolder, CreateFolder takes the name as given and fails when it is taken,
  // whatever the case. The store's own folder counts as taken too.
  EXPECT_EQ(store_->CreateFolder(root_.id, u"NEW FOLDER", kUser).status().code(),
            StatusCode::kAlreadyExists);
  EXPECT_EQ(store_->CreateFolder(root_.id, u".tarn", kUser).status().code(),
            StatusCode::kAlreadyExists);
}

TEST_F(WorkspaceStoreTest, KeepsFullWindowsPathsUnderMaxPath) {
  // The added one is the separator between the workspace and a name, so a child's full path has
  // prefix plus name length characters.
  const std::size_t prefix = store_->windows_location().size() + 1;  // "Z:\...\"
  ASSERT_LT(prefix + 10, kMaxPathLength);
  // Gives a name that makes the full path exactly the wanted length: with a prefix of 40, length
  // 259 takes 219 letters. Lengths are unsigned, so length must not be below prefix, and the cap
  // at kMaxNameLength would make the path shorter than asked.
  auto name_for_path = [&](std::size_t length) {
    return std::u16string(std::min(length - prefix, kMaxNameLength), u'n');
  };
  // Makes sure the cap plays no part for lengths up to 261; otherwise a name meant to be too long
  // would come out shorter and might be accepted.
  ASSERT_TRUE(prefix + kMaxNameLength >= 261) << "workspace path too short for this test";
  // Windows' MAX_PATH of 260 counts the terminating null, so 259 characters is the longest path
  // that fits and 260 is the first to be refused.
  Result<Item> longest = store_->CreateFolder(root_.id, name_for_path(259), kUser);
  ASSERT_TRUE(longest.ok()) << longest.status().message();
  EXPECT_EQ(store_->WindowsPath(longest->id)->size(), 259u);
  for (std::size_t length : {260, 261}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(store_->CreateFolder(root_.id, name_for_path(length), kUser).status().code(),
              StatusCode::kInvalidName);
    EXPECT_EQ(store_->CheckChildName(root_.id, name_for_path(length)).code(),
              StatusCode::kInvalidName);
  }
  // A folder of this very name was created above, so CheckChildName judges the name and the path
  // length, not whether the name is taken.
  EXPECT_TRUE(store_->CheckChildName(root_.id, name_for_path(259)).ok());
  // 120 Cyrillic letters are 240 bytes on disk, 130 are 260: too many for the file system.
  EXPECT_TRUE(store_->CheckChildName(root_.id, std::u16string(120, u'\u0436')).ok());
  EXPECT_EQ(store_->CreateFolder(root_.id, std::u16string(130, u'\u0436'), kUser).status().code(),
            StatusCode::kInvalidName);

  // A folder may not be renamed so that a file inside it goes over the limit.
  const Item folder = MakeFolder(u"f");
  MakeFile(std::u16string(259 - prefix - 2 - 1, u'x'), "", &folder);  // "Z:\...\f\xxx" is 258
  // Each letter added to the folder's name lengthens the inner path by one: ff brings it to 259,
  // which still fits, and fff to 260, which does not.
  EXPECT_TRUE(store_->Rename(folder.id, u"ff", kUser).ok());
  EXPECT_EQ(store_->Rename(folder.id, u"fff", kUser).status().code(), StatusCode::kInvalidName);
}

TEST_F(WorkspaceStoreTest, MovesKeepIdsAndProperties) {
  const Item album = MakeFolder(u"Album");
  const Item photo = MakeFile(u"photo.png", "p", &album);
  const Item notes = MakeFile(u"notes.txt", "n");
  PropertyChanges title;
  title.title = u"Notes";
  ASSERT_TRUE(store_->SetProperties(notes.id, title, kUser).ok());
  const Item target = MakeFolder(u"Archive");
  // Differs from notes.txt only in case, which is enough to make the moved file take a free name.
  MakeFile(u"Notes.TXT", "older", &target);

  // The photo is listed ahead of the album that holds it. It must travel inside the album and not
  // land in the target on its own.
  const std::vector<std::u16string> ids = {photo.id, album.id, notes.id};
  Result<std::vector<Item>> moved = store_->Move(ids, target.id, u"bob");
  ASSERT_TRUE(moved.ok()) << moved.status().message();
  ASSERT_EQ(moved->size(), 2u);  // the photo went with its album
  EXPECT_EQ((*moved)[0].id, album.id);
  EXPECT_EQ((*moved)[1].id, notes.id);
  // The number goes before the extension, and the moved item keeps its own spelling, not that of
  // the file already there.
  EXPECT_EQ((*moved)[1].name, u"notes (2).txt");
  EXPECT_EQ(TreeOf(workspace_),
            (std::vector<std::string>{"Archive", "Archive/Album", "Archive/Album/photo.png",
                                      "Archive/Notes.TXT", "Archive/notes (2).txt"}));
  EXPECT_EQ(*store_->RelativePath(photo.id), u"Archive\\Album\\photo.png");
  Reopen();
  const Item found = *store_->FindById(notes.id);
  EXPECT_EQ(found.tarn_id, notes.tarn_id);
  EXPECT_EQ(found.properties.title, u"Notes");
  EXPECT_EQ(found.properties.modified_by, u"bob");
}

// Each failing move pairs the item that cannot go with one that could, or asks for the root, so a
// half-done move would show in the tree.
TEST_F(WorkspaceStoreTest, MoveChangesNothingWhenItCannotMoveAll) {
  const Item outer = MakeFolder(u"Outer");
  const Item inner = MakeFolder(u"Inner", &outer);
  const Item file = MakeFile(u"file.txt", "f");
  const std::vector<std::string> before = TreeOf(workspace_);
  // The file could be moved and comes first, but Outer cannot go into its own subfolder Inner, so
  // the file has to stay as well.
  const std::vector<std::u16string> into_itself = {file.id, outer.id};
  EXPECT_EQ(store_->Move(into_itself, inner.id, kUser).status().code(),
            StatusCode::kInvalidArgument);
  const std::vector<std::u16string> root = {root_.id};
  EXPECT_EQ(store_->Move(root, inner.id, kUser).status().code(), StatusCode::kInvalidArgument);
  FailDatabase("UPDATE");
  const std::vector<std::u16string> both = {file.id, inner.id};
  EXPECT_EQ(store_->Move(both, root_.id, kUser).status().code(), StatusCode::kDatabaseError);
  EXPECT_EQ(TreeOf(workspace_), before);
  EXPECT_EQ(*store_->RelativePath(inner.id), u"Outer\\Inner");
}

TEST_F(WorkspaceStoreTest, CopiesOutsideFilesAndFoldersInUnderFreeNames) {
  fs::create_directories(outside_ / "album" / "2024");
  WriteOnDisk(outside_ / "album" / "2024" / "sea.png", "png");
  WriteOnDisk(outside_ / "notes.txt", "notes");
  const Item target = MakeFolder(u"Inbox");
  // Takes the name of the outside notes.txt in another case, which forces the copy to become
  // "notes (2).txt".
  MakeFile(u"NOTES.txt", "existing", &target);

  const std::vector<fs::path> sources = {outside_ / "album", outside_ / "notes.txt"};
  Result<std::vector<Item>> copied = store_->CopyIn(target.id, sources, kUser);
  ASSERT_TRUE(copied.ok()) << copied.status().message();
  ASSERT_EQ(copied->size(), 2u);
  EXPECT_EQ((*copied)[0].name, u"album");
  EXPECT_TRUE((*copied)[0].is_folder());
  EXPECT_EQ((*copied)[1].name, u"notes (2).txt");
  EXPECT_EQ(TreeOf(workspace_ / "Inbox"),
            (std::vector<std::string>{"NOTES.txt", "album", "album/2024", "album/2024/sea.png",
                                      "notes (2).txt"}));
  EXPECT_EQ(ReadOnDisk(workspace_ / "Inbox" / "notes (2).txt"), "notes");
  // The copy keeps the modification time of its source instead of showing the time of copying.
  EXPECT_EQ(fs::last_write_time(workspace_ / "Inbox" / "notes (2).txt"),
            fs::last_write_time(outside_ / "notes.txt"));
  EXPECT_TRUE(fs::exists(outside_ / "notes.txt"));  // a copy leaves the source

  // A completed move out deletes the source.
  const std::vector<std::u16string> moved = {(*copied)[0].id};
  ASSERT_TRUE(store_->Delete(moved).ok());
  EXPECT_FALSE(fs::exists(workspace_ / "Inbox" / "album"));
}

TEST_F(WorkspaceStoreTest, CopiesOfDocumentsKeepTheirProperties) {
  const Item folder = MakeFolder(u"Specs");
  const Item inner = MakeFile(u"api.md", "a", &folder);
  PropertyChanges changes;
  changes.title = u"API";
  changes.tags = std::vector<std::u16string>{u"draft"};
  ASSERT_TRUE(store_->SetProperties(inner.id, changes, kUser).ok());

  // The source is given as a plain path, but it lies inside the workspace, so the store can find
  // the records that belong to it.
  const std::vector<fs::path> sources = {*store_->AbsolutePath(folder.id)};
  Result<std::vector<Item>> copied = store_->CopyIn(root_.id, sources, u"bob");
  ASSERT_TRUE(copied.ok()) << copied.status().message();
  ASSERT_EQ(copied->size(), 1u);
  EXPECT_EQ((*copied)[0].name, u"Specs (2)");
  EXPECT_NE((*copied)[0].id, folder.id);
  // Only the top folder needs a free name; files inside the new folder keep theirs.
  const std::vector<std::u16string> path = {u"Specs (2)", u"api.md"};
  Result<Item> copy = store_->FindByPath(path);
  ASSERT_TRUE(copy.ok()) << copy.status().message();
  EXPECT_NE(copy->id, inner.id);
  EXPECT_EQ(copy->properties.title, u"API");
  EXPECT_EQ(copy->properties.tags, std::vector<std::u16string>{u"draft"});
  // Title and tags come from the source, while the ids are new and the copying user becomes the
  // creator.
  EXPECT_EQ(copy->properties.created_by, u"bob");
  EXPECT_EQ(store_->FindById(inner.id)->properties.created_by, kUser);  // the source is as it was
}

TEST_F(WorkspaceStoreTest, CopyInRefusesWhatItCannotCopyWhole) {
  const Item target = MakeFolder(u"Inbox");
  fs::create_directories(outside_ / "with-link");
  WriteOnDisk(outside_ / "with-link" / "a.txt", "a");
  fs::create_symlink("/etc/hostname", outside_ / "with-link" / "link");
  fs::create_directories(outside_ / "bad-name");
  WriteOnDisk(outside_ / "bad-name" / "a:b.txt", "");
  WriteOnDisk(outside_ / "fine.txt", "fine");
  // One source that must be refused, with the status code expected for it.
  struct Row {
    const char* case_name;
    fs::path source;
    StatusCode code;
  };
  const Row rows[] = {
      {"a link inside", outside_ / "with-link", StatusCode::kInvalidArgument},
      {"a name Windows cannot hold inside", outside_ / "bad-name", StatusCode::kInvalidName},
      {"missing source", outside_ / "missing", StatusCode::kNotFound},
      {"the target's own ancestor", workspace_, StatusCode::kInvalidArgument},
      {"the store's records", workspace_ / ".tarn" / "metadata.sqlite",
       StatusCode::kInvalidArgument},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.case_name);
    // The good file comes first in every row, so a store that copied before checking everything
    // would leave fine.txt in the Inbox or in staging.
    const std::vector<fs::path> sources = {outside_ / "fine.txt", row.source};
    const Status status = store_->CopyIn(target.id, sources, kUser).status();
    EXPECT_EQ(status.code(), row.code) << status.message();
    EXPECT_EQ(TreeOf(workspace_), (std::vector<std::string>{"Inbox"}));
    EXPECT_TRUE(fs::is_empty(workspace_ / ".tarn" / "staging"));
  }
}

TEST_F(WorkspaceStoreTest, WritesReplaceContentKeepingTheItem) {
  const Item file = MakeFile(u"Plan.md", "first");
  const Item replaced = MakeFile(u"plan.md", "second version");
  EXPECT_EQ(replaced.id, file.id);
  // The item keeps the spelling it was created with, although the write used another case.
  EXPECT_EQ(replaced.name, u"Plan.md");
  EXPECT_EQ(replaced.size, 14u);
  Result<std::vector<std::uint8_t>> content = store_->ReadFile(file.id);
  ASSERT_TRUE(content.ok()) << content.status().message();
  EXPECT_EQ(std::string(content->begin(), content->end()), "second version");

  MakeFolder(u"Docs");
  const std::string bytes = "x";
  // The name matches the folder Docs when case is ignored, and a file must not take the place of a
  // folder.
  EXPECT_EQ(
      store_
          ->WriteFile(root_.id, u"docs",
                      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), 1), kUser)
          .status()
          .code(),
      StatusCode::kAlreadyExists);
  EXPECT_EQ(store_->ReadFile(root_.id).status().code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(TreeOf(workspace_), (std::vector<std::string>{"Docs", "Plan.md"}));
}

TEST_F(WorkspaceStoreTest, WriteChangesNothingWhenTheDatabaseFails) {
  MakeFile(u"plan.md", "first");
  // Updates and inserts both fail, so the test holds whichever of the two a write uses for an
  // existing or a new file.
  FailDatabase("UPDATE");
  FailDatabase("INSERT");
  const std::string bytes = "second";
  const auto content = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), 6);
  EXPECT_EQ(store_->WriteFile(root_.id, u"plan.md", content, kUser).status().code(),
            StatusCode::kDatabaseError);
  EXPECT_EQ(store_->WriteFile(root_.id, u"new.md", content, kUser).status().code(),
            StatusCode::kDatabaseError);
  EXPECT_EQ(TreeOf(workspace_), (std::vector<std::string>{"plan.md"}));
  EXPECT_EQ(ReadOnDisk(workspace_ / "plan.md"), "first");
  // Content prepared for a write that failed must not be left in staging.
  EXPECT_TRUE(fs::is_empty(workspace_ / ".tarn" / "staging"));
}

TEST_F(WorkspaceStoreTest, PropertiesSurviveRestart) {
  const Item file = MakeFile(u"plan.md", "s");
  PropertyChanges changes;
  changes.title = u"Project plan";
  changes.author = u"Dana";
  changes.tags = std::vector<std::u16string>{u"draft", u"\u4ed5\u69d8"};
  changes.version = u"1.2";
  Result<Item> changed = store_->SetProperties(file.id, changes, u"bob");
  ASSERT_TRUE(changed.ok()) << changed.status().message();
  // Only the state is set here. The fields left unset must keep their values, so title, author,
  // tags and version are checked again after the restart.
  PropertyChanges state_only;
  state_only.state = u"In review";
  ASSERT_TRUE(store_->SetProperties(file.id, state_only, u"carol").ok());

  Reopen();
  const DocumentProperties properties = store_->FindById(file.id)->properties;
  EXPECT_EQ(properties.title, u"Project plan");
  EXPECT_EQ(properties.author, u"Dana");
  EXPECT_EQ(properties.tags, (std::vector<std::u16string>{u"draft", u"\u4ed5\u69d8"}));
  EXPECT_EQ(properties.version, u"1.2");
  EXPECT_EQ(properties.state, u"In review");
  EXPECT_EQ(properties.created_by, kUser);
  EXPECT_EQ(properties.modified_by, u"carol");

  PropertyChanges bad_tags;
  // A tag that contains a semicolon is refused.
  bad_tags.tags = std::vector<std::u16string>{u"a;b"};
  EXPECT_EQ(store_->SetProperties(file.id, bad_tags, kUser).status().code(),
            StatusCode::kInvalidArgument);
}

TEST_F(WorkspaceStoreTest, OneStoreServesAWorkspaceAtATime) {
  // Stands for the half-finished work of the running store. The refused second open must leave it
  // alone, as the clean-up is only for a store that has the workspace to itself.
  WriteOnDisk(workspace_ / ".tarn" / "staging" / "copy in progress", "");
  EXPECT_EQ(WorkspaceStore::Open(workspace_).status().code(), StatusCode::kAlreadyExists);
  EXPECT_TRUE(fs::exists(workspace_ / ".tarn" / "staging" / "copy in progress"));
  Reopen();  // what an operation cut off left behind goes once the workspace is free
  EXPECT_TRUE(fs::is_empty(workspace_ / ".tarn" / "staging"));
  // A missing workspace is reported as such, not created.
  EXPECT_EQ(WorkspaceStore::Open(scratch_ / "missing").status().code(), StatusCode::kNotFound);
}

TEST_F(WorkspaceStoreTest, RefusesADatabaseOfANewerSchema) {
  // With this store still open, the attempt below would be refused for that reason and never get
  // as far as the schema version.
  store_.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((workspace_ / ".tarn/metadata.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  const Status status = WorkspaceStore::Open(workspace_).status();
  EXPECT_EQ(status.code(), StatusCode::kDatabaseError);
  // The message has to tell which version was found.
  EXPECT_NE(status.message().find("99"), std::string::npos) << status.message();
}

// The threads compete for the same folder: each call needs a free number of its own, while files
// appear from outside and listings take them up.
TEST_F(WorkspaceStoreTest, ServesManyCallersAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kFoldersEach = 10;
  std::vector<std::thread> threads;
  // Threads only count their failures here, and the check follows after all of them have joined.
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFoldersEach; ++i) {
        if (!store_->CreateNewFolder(root_.id, kUser).ok()) ++failures;
        // Thread and round are both part of the name, so the 80 files never overwrite one another.
        WriteOnDisk(workspace_ / ("outside-" + std::to_string(t) + "-" + std::to_string(i)), "");
        if (!store_->ListChildren(root_.id).ok()) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  Result<std::vector<Item>> children = store_->ListChildren(root_.id);
  ASSERT_TRUE(children.ok());
  // 8 threads times 10 rounds make 80 folders and 80 files, 160 children in all. Fewer would mean
  // that an entry was lost.
  EXPECT_EQ(children->size(), 2u * kThreads * kFoldersEach);
  // A set drops duplicates, so its size equals the number of children only if no two of them share
  // an id.
  std::set<std::u16string> ids;
  for (const Item& child : *children) ids.insert(child.id);
  EXPECT_EQ(ids.size(), children->size());
}

}  // namespace
}  // namespace service
