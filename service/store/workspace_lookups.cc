// Items and paths: finding items, making the database agree with the disk on the way, and the
// lookups and path answers built on that.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/text.h"
#include "service/store/name_rules.h"
#include "service/store/workspace_store.h"
#include "service/store/workspace_store_internal.h"

namespace service {
namespace fs = std::filesystem;

namespace {

// Names on disk are UTF-8, and Linux file systems hold at most 255 bytes of one.
constexpr std::size_t kMaxDiskNameBytes = 255;

}  // namespace

// Finding items

Result<WorkspaceStore::Located> WorkspaceStore::Locate(StoreTransaction& transaction,
                                                       std::u16string_view id) {
  // The database names the item and the disk confirms it: the id gives the row, the names from the
  // root give the path, and what lies there must have the row's kind. An item that another program
  // has moved is therefore reported as gone, not followed to its new place.
  MetadataDb::Session& session = transaction.session();
  TARN_ASSIGN_OR_RETURN(std::optional<ItemRow> row, session.FindById(platform::Utf16ToUtf8(id)));
  if (!row) {
    return Status(StatusCode::kNotFound,
                  "The item with the id '" + platform::Utf16ToUtf8(id) + "' no longer exists.");
  }
  TARN_ASSIGN_OR_RETURN(std::vector<std::string> names, session.NamesFromRoot(row->number));
  Located located;
  located.row = std::move(*row);
  for (const std::string& name : names) located.relative = Join(located.relative, name);
  // Joining an empty path would add a slash, "/ws" becoming "/ws/", so the workspace folder is
  // taken as it stands.
  located.absolute = located.relative.empty() ? root_path_ : root_path_ / located.relative;
  TARN_ASSIGN_OR_RETURN(std::optional<disk::Entry> entry,
                        disk::StatFollowingLinks(located.absolute));
  // The links on the way may have changed since they were followed: the item must still be
  // in the tree.
  std::optional<fs::path> real;
  if (entry) {
    TARN_ASSIGN_OR_RETURN(real, disk::RealPath(located.absolute));
  }
  if (!entry || entry->kind != located.row.kind || !real || !InTree(*real)) {
    // The row of the workspace folder stays even when its folder cannot be found, because each
    // lookup by path starts from it. Any other row is dropped; if something of another kind now
    // has the name, the next listing gives it a new row.
    if (located.row.parent != 0) DropRow(transaction, located.row.number);
    return NoLongerExists(located.row.kind, located.relative);
  }
  located.entry = std::move(*entry);
  return located;
}

// An error from Locate passes through unchanged; only an item that was found and is a file is
// refused here.
Result<WorkspaceStore::Located> WorkspaceStore::LocateFolder(StoreTransaction& transaction,
                                                             std::u16string_view id) {
  Result<Located> located = Locate(transaction, id);
  if (located.ok() && located->row.kind != ItemKind::kFolder) {
    return Status(StatusCode::kInvalidArgument,
                  "'" + Display(located->relative) + "' is a file, not a folder.");
  }
  return located;
}

// Asks the disk first and the database second, so a child that no listing has seen yet is found
// and gets its row, and a row whose entry has gone is dropped.
Result<WorkspaceStore::Located> WorkspaceStore::LocateChild(StoreTransaction& transaction,
                                                            const Located& folder,
                                                            std::u16string_view name) {
  // Holds the name as it was asked for and serves only the messages.
  const std::string wanted = Join(folder.relative, platform::Utf16ToUtf8(name));
  if (folder.row.kind != ItemKind::kFolder) {
    return Status(StatusCode::kNotFound, "'" + Display(wanted) + "' does not exist: '" +
                                             Display(folder.relative) + "' is a file.");
  }
  // Names from clients never leave the folder: no separators, no "..", nothing reserved.
  const bool reserved = folder.row.parent == 0 && platform::ToUpperString(name) == u".TARN";
  if (!ValidateName(name).ok() || reserved) return NoLongerExists(ItemKind::kFile, wanted);

  // A name typed in another case finds the item too.
  TARN_ASSIGN_OR_RETURN(std::optional<std::string> disk_name, NameOnDisk(folder.absolute, name));
  // A name on the disk that cannot be an item's counts as missing, just as a listing leaves it
  // out.
  if (!disk_name || !ItemName(*disk_name)) return NoLongerExists(ItemKind::kFile, wanted);
  TARN_ASSIGN_OR_RETURN(std::optional<disk::Entry> entry,
                        disk::StatFollowingLinks(folder.absolute / *disk_name));
  // Checked before a row is made, with the same test a listing uses, so that both agree on which
  // links are items.
  if (entry && entry->link) {
    Result<fs::path> target = LinkTarget(folder, *entry);
    if (!target.ok()) {
      return Status(StatusCode::kNotFound,
                    "'" + Display(wanted) + "' is no item: " + target.status().message() + ".");
    }
  }
  TARN_ASSIGN_OR_RETURN(std::optional<ItemRow> row,
                        transaction.session().FindChild(folder.row.number, *disk_name));
  if (!entry) {
    // NameOnDisk saw the name but nothing was found under it a moment later, so a row for it is
    // out of date.
    if (row) DropRow(transaction, row->number);
    return NoLongerExists(row ? row->kind : ItemKind::kFile, wanted);
  }
  if (!row || row->kind != entry->kind) {
    TARN_ASSIGN_OR_RETURN(row, AdoptEntry(transaction, folder.row.number, *entry));
  }
  Located child;
  child.row = std::move(*row);
  // From here on the name on the disk counts: a request for "A.TXT" that finds "a.txt" gives a
  // path ending in "a.txt".
  child.relative = Join(folder.relative, *disk_name);
  child.absolute = folder.absolute / *disk_name;
  child.entry = std::move(*entry);
  return child;
}

// Goes down from the workspace folder one name at a time, so a folder that is new to the database
// gets its row before its children, which need its number as their parent. With no names the
// answer is the workspace folder itself.
Result<WorkspaceStore::Located> WorkspaceStore::LocateByPath(
    StoreTransaction& transaction, std::span<const std::u16string> names) {
  TARN_ASSIGN_OR_RETURN(ItemRow root, transaction.session().Root());
  TARN_ASSIGN_OR_RETURN(Located current, Locate(transaction, platform::Utf8ToUtf16(root.id)));
  for (const std::u16string& name : names) {
    TARN_ASSIGN_OR_RETURN(current, LocateChild(transaction, current, name));
  }
  return current;
}

// Gives an entry on the disk its row. The row is looked up inside Reconcile even if the caller has
// just done so, because that answer may have aged.
Result<ItemRow> WorkspaceStore::AdoptEntry(StoreTransaction& transaction, std::int64_t parent,
                                           const disk::Entry& entry) {
  ItemRow adopted;
  TARN_RETURN_IF_FAILED(transaction.Reconcile([&](MetadataDb::Session& session) -> Status {
    TARN_ASSIGN_OR_RETURN(std::optional<ItemRow> existing, session.FindChild(parent, entry.name));
    if (existing && existing->kind == entry.kind) {
      adopted = std::move(*existing);  // known already, or adopted meanwhile by another lookup
      return Status();
    }
    // The name has passed from a file to a folder or back. The old row goes first, so that the
    // parent does not hold two rows of one name.
    if (existing) TARN_RETURN_IF_FAILED(session.Delete(existing->number));
    // The entry's owner on the disk is recorded as the user, since the store has no other name to
    // go by.
    TARN_ASSIGN_OR_RETURN(
        adopted, session.Insert(parent, entry.name, entry.kind, disk::UserName(entry.owner)));
    return Status();
  }));
  return adopted;
}

void WorkspaceStore::DropRow(StoreTransaction& transaction, std::int64_t number) {
  // Failing to forget a vanished item loses nothing: the next look tries again.
  (void)transaction.Reconcile(
      [number](MetadataDb::Session& session) { return session.Delete(number); });
}

// Decides whether a link can be an item and gives the resolved path it leads to. For a link to a
// folder this includes a look back along the way from the root, since a tree that contains itself
// could never be listed to its end.
Result<fs::path> WorkspaceStore::LinkTarget(const Located& folder, const disk::Entry& entry) {
  // Callers put these texts inside sentences of their own, so they begin in lower case and have no
  // full stop.
  const auto refused = [](std::string why) { return Status(StatusCode::kNotFound, why); };
  TARN_ASSIGN_OR_RETURN(std::optional<fs::path> target,
                        disk::RealPath(folder.absolute / entry.name));
  if (!target) return refused("it is a link that leads nowhere");
  // InTree would refuse this case as well; it is asked on its own to give the right reason.
  if (!IsPathWithin(*target, root_path_)) {
    return refused("it is a link that leads out of the workspace");
  }
  if (!InTree(*target)) return refused("it is a link into the workspace's own records (.tarn)");
  if (entry.kind == ItemKind::kFolder) {
    // Each folder on the way from the root, as the links on the way lead.
    fs::path way = root_path_;
    // The loop compares only the folders below the root, so a link to the workspace folder itself
    // has to be settled here.
    bool on_the_way = *target == root_path_;
    // In the folder "a/b", a link to the workspace's "a" matches at the first part and is refused,
    // while a link to "c" matches neither "a" nor "a/b" and is kept.
    for (const fs::path& part : fs::path(folder.relative)) {
      if (on_the_way) break;
      way /= part;
      TARN_ASSIGN_OR_RETURN(std::optional<fs::path> real, disk::RealPath(way));
      on_the_way = real == target;
    }
    if (on_the_way) {
      return refused(
          "it is a link to a folder on its own way from the workspace folder, which would make "
          "the tree endless");
    }
  }
  return *target;
}

// Callers pass a resolved path, so that the answer depends on where it leads and not on the links
// it was reached by.
bool WorkspaceStore::InTree(const fs::path& path) const {
  return IsPathWithin(path, root_path_) && !IsPathWithin(path, root_path_ / kStoreFolder);
}

// Reports each path once, however often its folder is listed. A path that is left out later for
// another reason is not reported again.
void WorkspaceStore::ReportLeftOut(std::string_view relative, std::string_view why) {
  if (!note_) return;
  {
    // The lock covers the set alone and is released before note_ runs, so a slow receiver does not
    // hold up other listings.
    std::lock_guard lock(reported_mutex_);
    if (!reported_.emplace(relative).second) return;
  }
  note_("left out " + Escaped(relative) + ": " + std::string(why));
}

// Reads the folder on the disk, sorts out what can be an item, makes the rows agree and answers
// from both sides. The database is changed only if the two disagree, so listing a folder that is
// in order only reads.
Result<std::vector<Item>> WorkspaceStore::ReconciledChildren(StoreTransaction& transaction,
                                                             const Located& folder) {
  std::vector<std::string> left_out;
  TARN_ASSIGN_OR_RETURN(std::vector<disk::Entry> entries,
                        disk::ReadFolder(folder.absolute, &left_out));
  for (const std::string& name : left_out) {
    ReportLeftOut(Join(folder.relative, name),
                  "it is neither a file nor a folder, nor a link that leads to one");
  }
  const bool at_root = folder.row.parent == 0;
  // Each entry that can be an item, under its name.
  std::unordered_map<std::string_view, std::pair<const disk::Entry*, std::u16string>> on_disk;
  // The keys are views of names in `entries` and the values point into it, so `entries` must stay
  // as it is while this map is in use.
  on_disk.reserve(entries.size());
  for (const disk::Entry& entry : entries) {
    // The store's own folder is expected here, so it is skipped without a report.
    if (at_root && entry.name == kStoreFolder) continue;
    std::optional<std::u16string> name = ItemName(entry.name);
    if (!name) {
      ReportLeftOut(Join(folder.relative, entry.name), WhyNoItemName(entry.name));
      continue;
    }
    if (entry.link) {
      Result<fs::path> target = LinkTarget(folder, entry);
      if (!target.ok()) {
        ReportLeftOut(Join(folder.relative, entry.name), target.status().message());
        continue;
      }
    }
    on_disk.try_emplace(entry.name, &entry, std::move(*name));
  }

  // Whether the rows and the disk disagree: a row without its entry, or an entry without a row.
  auto disagree = [&](const std::vector<ItemRow>& rows) {
    std::size_t matched = 0;
    for (const ItemRow& row : rows) {
      auto found = on_disk.find(row.name);
      if (found == on_disk.end() || found->second.first->kind != row.kind) return true;
      ++matched;
    }
    // Every row has found its entry by now, so a difference in number means entries without rows:
    // rows a and b against entries a, b and c match 2 of 3. This counts on no two rows having the
    // same name.
    return matched != on_disk.size();
  };

  TARN_ASSIGN_OR_RETURN(std::vector<ItemRow> rows,
                        transaction.session().Children(folder.row.number));
  if (disagree(rows)) {
    TARN_RETURN_IF_FAILED(transaction.Reconcile([&](MetadataDb::Session& session) -> Status {
      // Another listing may have reconciled it meanwhile.
      TARN_ASSIGN_OR_RETURN(rows, session.Children(folder.row.number));
      std::unordered_set<std::string_view> kept;
      std::vector<ItemRow> reconciled;
      for (ItemRow& row : rows) {
        auto found = on_disk.find(row.name);
        if (found == on_disk.end() || found->second.first->kind != row.kind) {
          // An entry that changed its kind loses its old row here. It does not get into `kept`, so
          // the loop below inserts it anew.
          TARN_RETURN_IF_FAILED(session.Delete(row.number));
        } else {
          // The view is taken from the map's key and not from row.name, because the row is moved
          // away on the next line and a view of its name would dangle.
          kept.insert(found->first);
          reconciled.push_back(std::move(row));
        }
      }
      // The name of each owner is looked up once: 500 new files of one user need one lookup.
      std::unordered_map<uid_t, std::u16string> owners;
      for (const auto& [name, entry] : on_disk) {
        if (kept.contains(name)) continue;
        auto owner = owners.try_emplace(entry.first->owner);
        if (owner.second) owner.first->second = disk::UserName(entry.first->owner);
        TARN_ASSIGN_OR_RETURN(ItemRow row, session.Insert(folder.row.number, name,
                                                          entry.first->kind, owner.first->second));
        reconciled.push_back(std::move(row));
      }
      // The rows that were kept have been moved out of `rows`, and the code below reads it, so it
      // has to be filled again.
      rows = std::move(reconciled);
      return Status();
    }));
  }

  // By name: UTF-8 byte order is code point order.
  std::vector<const ItemRow*> sorted;
  // Pointers are sorted instead of the rows, so `rows` must not change from here on.
  sorted.reserve(rows.size());
  for (const ItemRow& row : rows) sorted.push_back(&row);
  // Case counts in this order: "B.txt" comes before "a.txt".
  std::sort(sorted.begin(), sorted.end(),
            [](const ItemRow* a, const ItemRow* b) { return a->name < b->name; });
  std::vector<Item> children;
  children.reserve(sorted.size());
  for (const ItemRow* row : sorted) {
    // Each row has its entry by now, so at() finds it. The name is moved out, which is fine only
    // because each entry is used once.
    auto& [entry, name] = on_disk.at(row->name);
    children.push_back(MakeItem(*row, *entry, std::move(name)));
  }
  return children;
}

// Lookups

Result<WorkspaceStore::Located> WorkspaceStore::LocateForReading(std::u16string_view id) {
  // The transaction ends with this call, so the answer holds for this moment only. A method that
  // goes on to change the item locates it within its own transaction.
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForLookup());
  return Locate(transaction, id);
}

Result<Item> WorkspaceStore::Root() {
  // A path without names ends where it starts, at the workspace folder.
  return FindByPath({});
}

Result<Item> WorkspaceStore::FindById(std::u16string_view id) {
  TARN_ASSIGN_OR_RETURN(Located located, LocateForReading(id));
  return located.item();
}

Result<Item> WorkspaceStore::FindByPath(std::span<const std::u16string> names) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForLookup());
  TARN_ASSIGN_OR_RETURN(Located located, LocateByPath(transaction, names));
  return located.item();
}

Result<Item> WorkspaceStore::FindChild(std::u16string_view folder_id, std::u16string_view name) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForLookup());
  TARN_ASSIGN_OR_RETURN(Located folder, LocateFolder(transaction, folder_id));
  TARN_ASSIGN_OR_RETURN(Located child, LocateChild(transaction, folder, name));
  return child.item();
}

// A listing can write to the database too, through ReconciledChildren.
Result<std::vector<Item>> WorkspaceStore::ListChildren(std::u16string_view folder_id) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForLookup());
  TARN_ASSIGN_OR_RETURN(Located folder, LocateFolder(transaction, folder_id));
  return ReconciledChildren(transaction, folder);
}

// Paths

Result<std::u16string> WorkspaceStore::RelativePath(std::u16string_view id) {
  TARN_ASSIGN_OR_RETURN(Located located, LocateForReading(id));
  return platform::Utf8ToUtf16(Display(located.relative));
}

Result<fs::path> WorkspaceStore::AbsolutePath(std::u16string_view id) {
  TARN_ASSIGN_OR_RETURN(Located located, LocateForReading(id));
  // The item's place in the tree; links on the way are not resolved.
  return located.absolute;
}

Result<std::u16string> WorkspaceStore::WindowsPath(std::u16string_view id) {
  TARN_ASSIGN_OR_RETURN(Located located, LocateForReading(id));
  return WindowsPathOf(located.relative);
}

std::u16string WorkspaceStore::WindowsPathOf(std::string_view relative) const {
  if (relative.empty()) return windows_location_;
  std::u16string path = windows_location_;
  // A location such as "Z:\" already ends in a backslash and gets no second one, while
  // "\\server\docs" needs one. The location must not be empty, since back() needs a character.
  if (path.back() != u'\\') path += u'\\';
  path += platform::Utf8ToUtf16(Display(relative));
  return path;
}

// Holds a name against three limits: the rules for names, the bytes it takes on the disk, and the
// length of the full Windows path. `longest_below` is the length of the longest path inside the
// item, and 0 for a file or a new folder.
Status WorkspaceStore::CheckNewChild(std::string_view folder, std::u16string_view name,
                                     std::size_t longest_below) const {
  TARN_RETURN_IF_FAILED(ValidateName(name));
  const std::string disk_name = platform::Utf16ToUtf8(name);
  // Bytes and characters differ: 100 euro signs are only 100 characters but 300 bytes, and are
  // refused here.
  if (disk_name.size() > kMaxDiskNameBytes) {
    return Status(StatusCode::kInvalidName,
                  "The name '" + disk_name + "' is too long for the workspace's file system (" +
                      std::to_string(disk_name.size()) + " bytes as UTF-8, at most " +
                      std::to_string(kMaxDiskNameBytes) + ").");
  }
  const std::u16string path = WindowsPathOf(Join(folder, disk_name));
  TARN_RETURN_IF_FAILED(ValidatePathLength(path));
  // With a path of 60 and 25 below it, 85 is held against the limit. Nothing is added for the
  // separator between the two, so `longest_below` has to include it.
  if (path.size() + longest_below > kMaxPathLength) {
    return Status(StatusCode::kInvalidName, "Items inside '" + platform::Utf16ToUtf8(path) +
                                                "' would have paths longer than " +
                                                std::to_string(kMaxPathLength) + " characters.");
  }
  return Status();
}

// Tells ahead of a change whether the name would be accepted. It does not look at names already
// taken, so CreateFolder can still answer kAlreadyExists afterwards.
Status WorkspaceStore::CheckChildName(std::u16string_view folder_id, std::u16string_view name) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForLookup());
  TARN_ASSIGN_OR_RETURN(Located folder, LocateFolder(transaction, folder_id));
  return CheckNewChild(folder.relative, name, 0);
}

}  // namespace service
