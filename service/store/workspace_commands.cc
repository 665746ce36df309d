// The changes the shell's commands make: new folders, renames and deletions.
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/text.h"
#include "service/store/name_rules.h"
#include "service/store/workspace_store.h"
#include "service/store/workspace_store_internal.h"

namespace service {
namespace fs = std::filesystem;

namespace {

// Changes the tree on the disk and the rows in the metadata database together: folders are made,
// items renamed and items deleted. Each change opens one transaction with ForChange, locates its
// items through it and checks what it can before it touches the disk. Each step in the tree then
// runs with its undo and is followed by the matching row change, and the commit comes last. Both
// ways to make a folder end in CreateFolderIn, which commits the transaction it is given. Deletion
// only renames until the commit, and removes the trees after it.
constexpr std::u16string_view kNewFolderName = u"New folder";

}  // namespace

// Expects `folder` to come from the same transaction, and commits that transaction on success, so
// a caller has to be done with it.
Result<Item> WorkspaceStore::CreateFolderIn(StoreTransaction& transaction, const Located& folder,
                                            std::u16string_view name, std::u16string_view user) {
  TARN_RETURN_IF_FAILED(CheckNewChild(folder.relative, name, 0));
  TARN_ASSIGN_OR_RETURN(std::unordered_set<std::u16string> taken, TakenNames(folder.absolute));
  // The set holds upper-cased names, so "Docs" is refused beside "docs" although the disk could
  // hold both.
  if (taken.contains(platform::ToUpperString(name))) {
    return Status(StatusCode::kAlreadyExists, "An item named '" + platform::Utf16ToUtf8(name) +
                                                  "' already exists in " +
                                                  FolderDisplay(folder.relative) + ".");
  }
  const std::string disk_name = platform::Utf16ToUtf8(name);
  const fs::path path = folder.absolute / disk_name;
  // The undo is handed over with the action, so it is already known when a later line fails, such
  // as the insert of the row.
  TARN_RETURN_IF_FAILED(
      transaction.Step(UndoStep::Remove(path), [&] { return disk::MakeFolder(path); }));
  TARN_ASSIGN_OR_RETURN(ItemRow row, transaction.session().Insert(folder.row.number, disk_name,
                                                                  ItemKind::kFolder, user));
  // Looked at before the commit, while a folder that has vanished again can still fail the whole
  // change.
  TARN_ASSIGN_OR_RETURN(std::optional<disk::Entry> entry, disk::Stat(path));
  if (!entry) return NoLongerExists(ItemKind::kFolder, Join(folder.relative, disk_name));
  TARN_RETURN_IF_FAILED(transaction.Commit());
  return MakeItem(row, *entry);
}

// Takes the name as given or fails with kAlreadyExists, where CreateNewFolder picks a free one.
Result<Item> WorkspaceStore::CreateFolder(std::u16string_view folder_id, std::u16string_view name,
                                          std::u16string_view user) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForChange());
  TARN_ASSIGN_OR_RETURN(Located folder, LocateFolder(transaction, folder_id));
  return CreateFolderIn(transaction, folder, name, user);
}

Result<Item> WorkspaceStore::CreateNewFolder(std::u16string_view folder_id,
                                             std::u16string_view user) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForChange());
  TARN_ASSIGN_OR_RETURN(Located folder, LocateFolder(transaction, folder_id));
  // CreateFolderIn reads the taken names anew, so a name that another program takes in between
  // ends in kAlreadyExists and not in a second try.
  TARN_ASSIGN_OR_RETURN(std::unordered_set<std::u16string> taken, TakenNames(folder.absolute));
  return CreateFolderIn(transaction, folder, UniqueName(kNewFolderName, NameKind::kFolder, taken),
                        user);
}

// The item keeps its row; only the name and modified_by change.
Result<Item> WorkspaceStore::Rename(std::u16string_view id, std::u16string_view name,
                                    std::u16string_view user) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForChange());
  TARN_ASSIGN_OR_RETURN(Located item, Locate(transaction, id));
  // A parent of 0 marks the row of the workspace folder.
  if (item.row.parent == 0) {
    return Status(StatusCode::kInvalidArgument, "The workspace folder itself cannot be renamed.");
  }
  TARN_RETURN_IF_FAILED(ValidateName(name));
  const std::string disk_name = platform::Utf16ToUtf8(name);
  // Compared byte for byte, so a change of case alone, "a.txt" to "A.txt", goes on to a real
  // rename. The same name returns here with modified_by untouched.
  if (disk_name == item.row.name) return item.item();

  std::string_view parent = item.relative;
  // "docs/a.txt" loses 6 characters and leaves "docs". An item directly in the workspace folder
  // has no slash: of "a.txt" only 5 can go, and the min keeps remove_suffix within the string.
  parent.remove_suffix(std::min(parent.size(), item.row.name.size() + 1));  // "/name"
  const fs::path parent_path = item.absolute.parent_path();
  // The present name is handed over as well because the item is giving it up: counted as taken, it
  // would make "a.txt" collide with "A.txt".
  TARN_ASSIGN_OR_RETURN(std::unordered_set<std::u16string> taken,
                        TakenNames(parent_path, item.row.name));
  if (taken.contains(platform::ToUpperString(name))) {
    return Status(
        StatusCode::kAlreadyExists,
        "An item named '" + disk_name + "' already exists in " + FolderDisplay(parent) + ".");
  }
  std::size_t longest_below = 0;
  if (item.row.kind == ItemKind::kFolder && disk_name.size() > item.row.name.size()) {
    TARN_ASSIGN_OR_RETURN(longest_below, LongestPathBelow(item.absolute, TreeCheck::kLengthOnly));
  }
  TARN_RETURN_IF_FAILED(CheckNewChild(parent, name, longest_below));

  const fs::path target = parent_path / disk_name;
  // The undo names the two paths in the opposite order to the action: from the new place back to
  // the old.
  TARN_RETURN_IF_FAILED(transaction.Step(UndoStep::Rename(target, item.absolute),
                                         [&] { return disk::Rename(item.absolute, target); }));
  // A rename is a move to the same parent under another name.
  TARN_RETURN_IF_FAILED(
      transaction.session().Move(item.row.number, item.row.parent, disk_name, user));
  TARN_RETURN_IF_FAILED(transaction.Commit());
  // After the commit nothing may fail any more, so the answer is built from the copy in hand with
  // the two changed fields set.
  item.row.name = disk_name;
  item.row.properties.modified_by = user;
  return item.item();
}

// Every id has to be found before the first item is moved, so one unknown id refuses the whole
// request.
Status WorkspaceStore::Delete(std::span<const std::u16string> ids) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForChange());
  std::vector<Located> items;
  for (const std::u16string& id : ids) {
    TARN_ASSIGN_OR_RETURN(Located item, Locate(transaction, id));
    if (item.row.parent == 0) {
      return Status(StatusCode::kInvalidArgument, "The workspace folder itself cannot be deleted.");
    }
    items.push_back(std::move(item));
  }
  // An item inside another deleted folder goes with it.
  const std::vector<const Located*> tops = Topmost(items);
  if (tops.empty()) return Status();

  const fs::path trash = NewScratchPath(kTrash);
  // Steps inside `.tarn` need no journal: what a cut-off change leaves there goes at the next open.
  TARN_RETURN_IF_FAILED(disk::MakeFolder(trash));
  // This removes whatever the trash still holds, so a rollback has to move the items back out
  // before it gets here.
  transaction.OnRollback([trash] { (void)disk::RemoveTree(trash); });
  for (const Located* item : tops) {
    // Into the trash first: a rename is all or nothing, where removing a tree is not.
    const fs::path moved = trash / std::to_string(item->row.number);
    // Row numbers as names keep two items called "a.txt", deleted from different folders, apart in
    // the trash.
    TARN_RETURN_IF_FAILED(transaction.Step(UndoStep::Rename(moved, item->absolute),
                                           [&] { return disk::Rename(item->absolute, moved); }));
    // Only the top row is named; the rows below a folder are left to the session's Delete.
    TARN_RETURN_IF_FAILED(transaction.session().Delete(item->row.number));
  }
  TARN_RETURN_IF_FAILED(transaction.Commit());
  // Committed: the tree is gone from the workspace. What cannot be removed now is removed when
  // the store next opens.
  (void)disk::RemoveTree(trash);
  return Status();
}

}  // namespace service
