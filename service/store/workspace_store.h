// The data source of the reference service: a directory tree on disk is the workspace, its
// folders and regular files are the items.
//
// What a file system does not hold (each item's stable Id and TarnId, its document properties)
// lives in `<workspace>/.tarn/metadata.sqlite`. The `.tarn` folder is the store's own: it is
// never listed, and the store keeps its lock file, its staging and its trash there.
//
// Outside changes. Others may change the tree while the store runs; the store reconciles on
// access. Listing a folder gives new entries fresh ids and drops the ids of entries that are
// gone; a lookup that finds its item gone drops that id. A rename made by another program is
// therefore seen as one item vanishing and a new one appearing, with a new Id.
//
// Links. A symbolic link is followed, and is the item it leads to under its own name, when it
// leads to a folder or file of the workspace outside `.tarn`. A link that leads out of the
// workspace, into `.tarn`, to nothing, round a circle of links, or to a folder on its own way
// from the root (which would make the tree endless) is no item. Every lookup checks where the
// path of its item leads, and a read checks the file it opened, so no operation reaches through
// a link out of the workspace. Renames,
// moves and deletions of a link change the link, not what it leads to; writing a file through a
// link writes the file it leads to.
//
// Entries that are not items: those links, special files, names that are not UTF-8 and names a
// Windows file system cannot hold (see name_rules.h). A listing leaves them out and tells
// Options::note once per entry, its path with the bytes that are no text escaped ("\xff").
//
// Names and paths. Every name a caller gives passes the Windows name rules and fits the disk
// (at most 255 bytes as UTF-8), and every item it creates keeps its full Windows path within
// kMaxPathLength, before anything is touched. Names are compared without regard to case, as on
// Windows: a new name that differs from a sibling's only in case collides with it; an item may
// be renamed to another case of its own name. Two entries made on disk whose names differ only
// in case stay two items; a name given by a caller means the entry that has it exactly, else the
// one entry that has it in another case, and none (kNotFound, saying why) when several have it
// in other cases.
//
// Atomicity. Each operation changes the tree and the database together or not at all: it runs
// as one StoreTransaction, whose disk steps are undone when it does not commit, and, should the
// process die in the middle of one, when the store next opens.
//
// Threads. A WorkspaceStore is thread-safe: lookups and listings run concurrently; operations
// that change the tree run one at a time. One store serves a workspace at a time, in any
// process: Open fails while another store holds it.
//
// Ids are the Item::id texts; users are the names recorded as created or modified by.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "service/store/disk.h"
#include "service/store/item.h"
#include "service/store/metadata_db.h"
#include "service/store/status.h"
#include "service/store/store_transaction.h"

namespace service {

class WorkspaceStore {
 public:
  struct Options {
    // How long a change waits for the database while another program holds its lock.
    std::chrono::milliseconds busy_timeout{5000};
    // Told of each entry a listing leaves out, once per entry: its path below the root and why
    // ("left out docs/a\xff.txt: its name is not valid UTF-8"). May be called from any thread.
    std::function<void(std::string_view)> note;
  };

  // Opens the workspace at `root`, an existing folder, creating `.tarn/` and its database on
  // first use and clearing what an interrupted operation left in staging and trash. kNotFound
  // when `root` does not exist, kInvalidArgument when it is no folder, kIoError when it cannot
  // be read or `.tarn/` cannot be made, each saying so with the system's reason.
  static Result<std::unique_ptr<WorkspaceStore>> Open(const std::filesystem::path& root,
                                                      Options options);
  static Result<std::unique_ptr<WorkspaceStore>> Open(const std::filesystem::path& root) {
    return Open(root, Options());
  }
  ~WorkspaceStore();

  // The workspace folder, absolute and without links, and its Windows form ("Z:\srv\ws").
  const std::filesystem::path& root_path() const { return root_path_; }
  const std::u16string& windows_location() const { return windows_location_; }
  // Whether the canonical path `path` is in the tree: inside the root, outside `.tarn`.
  bool InTree(const std::filesystem::path& path) const;

  // Lookups. kNotFound when the item does not exist (any more).
  Result<Item> Root();
  Result<Item> FindById(std::u16string_view id);
  // The item reached from the root through `names`; the root for no names. A name matches in
  // any case when no entry has it exactly.
  Result<Item> FindByPath(std::span<const std::u16string> names);
  // The child `name` of the folder `folder_id`, matched as FindByPath matches each name.
  Result<Item> FindChild(std::u16string_view folder_id, std::u16string_view name);
  // Every child of the folder `folder_id`, folders and files, hidden ones too, by name (in
  // code point order).
  Result<std::vector<Item>> ListChildren(std::u16string_view folder_id);

  // "Reports\q1.txt" below the root (empty for the root), its POSIX form, and the full Windows
  // path ("Z:\srv\ws\Reports\q1.txt").
  Result<std::u16string> RelativePath(std::u16string_view id);
  Result<std::filesystem::path> AbsolutePath(std::u16string_view id);
  Result<std::u16string> WindowsPath(std::u16string_view id);

  // Whether a file system could hold an item `name` in the folder `folder_id`: the name rules,
  // the disk's name length and the length of the full Windows path. Whether the name is taken
  // is not asked.
  Status CheckChildName(std::u16string_view folder_id, std::u16string_view name);

  // Changes. Each answers the item(s) as they are afterwards.
  //
  // A folder `name` in `folder_id`; kAlreadyExists when the name is taken.
  Result<Item> CreateFolder(std::u16string_view folder_id, std::u16string_view name,
                            std::u16string_view user);
  // A folder in `folder_id` named "New folder", or "New folder (2)", ... when that is taken.
  Result<Item> CreateNewFolder(std::u16string_view folder_id, std::u16string_view user);
  // Keeps the item's Id, TarnId and properties. kAlreadyExists when a sibling has the name.
  Result<Item> Rename(std::u16string_view id, std::u16string_view name, std::u16string_view user);
  // Deletes the items, folders with everything inside; all of them or, on failure, none. The
  // root cannot be deleted.
  Status Delete(std::span<const std::u16string> ids);
  // Moves the items into the folder `folder_id`, keeping their Ids, TarnIds and properties,
  // under their own names, numbered where a name is taken. All of them or none; an item inside
  // another moved folder goes with it, one already in `folder_id` stays. kInvalidArgument for
  // the root, or a folder moved into itself. Answers the items that moved.
  Result<std::vector<Item>> Move(std::span<const std::u16string> ids, std::u16string_view folder_id,
                                 std::u16string_view user);
  // Copies files and folder trees from outside paths into `folder_id` under their own names,
  // numbered ("a (2).txt") where a name is taken. Every copied item gets its ids at once; a copy
  // of an item of this workspace keeps its document properties (created by `user`). All of them or
  // none; kInvalidName when a copied name or path could not be held, kInvalidArgument for a source
  // that is not a file or folder tree, or that holds `folder_id` itself. Answers the copied items
  // in source order. The sources are read with the rights of this process: a caller passes only
  // paths its own user may read.
  Result<std::vector<Item>> CopyIn(std::u16string_view folder_id,
                                   std::span<const std::filesystem::path> sources,
                                   std::u16string_view user);
  // Writes the file `name` in `folder_id`: a new file, or new content of the file that has the
  // name in any case (it keeps its Id and its own name). kAlreadyExists when a folder has it.
  Result<Item> WriteFile(std::u16string_view folder_id, std::u16string_view name,
                         std::span<const std::uint8_t> content, std::u16string_view user);
  // Changes some document properties of the item; records `user` as its last modifier.
  // kInvalidArgument for an empty tag or one holding ';'.
  Result<Item> SetProperties(std::u16string_view id, const PropertyChanges& changes,
                             std::u16string_view user);

  // Content. kInvalidArgument for a folder.
  Result<disk::FileReader> OpenFile(std::u16string_view id);
  Result<std::vector<std::uint8_t>> ReadFile(std::u16string_view id);

 private:
  // An item found in the tree (workspace_store_internal.h).
  struct Located;

  WorkspaceStore(std::filesystem::path root, std::u16string windows_location, int lock_fd,
                 std::unique_ptr<MetadataDb> db, std::function<void(std::string_view)> note);

  Result<StoreTransaction> ForLookup() { return StoreTransaction::ForLookup(locks_, *db_); }
  Result<StoreTransaction> ForChange() {
    return StoreTransaction::ForChange(locks_, *db_, journal_);
  }

  // Finding items, and making the database agree with the disk on the way.
  Result<Located> Locate(StoreTransaction& transaction, std::u16string_view id);
  Result<Located> LocateFolder(StoreTransaction& transaction, std::u16string_view id);
  // Locate in a lookup of its own, for a lookup that answers what it found.
  Result<Located> LocateForReading(std::u16string_view id);
  Result<Located> LocateChild(StoreTransaction& transaction, const Located& folder,
                              std::u16string_view name);
  Result<Located> LocateByPath(StoreTransaction& transaction,
                               std::span<const std::u16string> names);
  Result<std::vector<Item>> ReconciledChildren(StoreTransaction& transaction,
                                               const Located& folder);
  Result<ItemRow> AdoptEntry(StoreTransaction& transaction, std::int64_t parent,
                             const disk::Entry& entry);
  void DropRow(StoreTransaction& transaction, std::int64_t number);
  // Where the link `entry` in `folder` leads (canonical), or kNotFound saying why it is not
  // followed (see Links above).
  Result<std::filesystem::path> LinkTarget(const Located& folder, const disk::Entry& entry);
  // Tells Options::note, once per path, that the entry at `relative` is no item and why.
  void ReportLeftOut(std::string_view relative, std::string_view why);

  std::u16string WindowsPathOf(std::string_view relative) const;
  // The name rules and path length for a new child `name` of the folder at `folder` (relative).
  Status CheckNewChild(std::string_view folder, std::u16string_view name,
                       std::size_t longest_below) const;
  Result<Item> CreateFolderIn(StoreTransaction& transaction, const Located& folder,
                              std::u16string_view name, std::u16string_view user);
  // A fresh path in `.tarn/<area>` for a step that must not show in the tree yet.
  std::filesystem::path NewScratchPath(std::string_view area);

  const std::filesystem::path root_path_;
  const std::u16string windows_location_;
  const int lock_fd_;
  std::unique_ptr<MetadataDb> db_;
  std::atomic<std::uint64_t> scratch_count_{0};
  StoreTransaction::Locks locks_;
  ChangeJournal journal_;  // written by one change at a time, under the tree lock
  const std::function<void(std::string_view)> note_;
  std::mutex reported_mutex_;
  std::unordered_set<std::string> reported_;  // the entries told of, by relative path
};

}  // namespace service
