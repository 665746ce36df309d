#include "service/workspace_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/path.h"
#include "platform/text.h"
#include "service/name_rules.h"

namespace service {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStoreFolder = ".tarn";
constexpr std::string_view kDatabaseFile = "metadata.sqlite";
constexpr std::string_view kLockFile = "lock";
constexpr std::string_view kStaging = "staging";
constexpr std::string_view kTrash = "trash";
constexpr std::u16string_view kNewFolderName = u"New folder";
// Names on disk are UTF-8, and Linux file systems hold at most 255 bytes of one.
constexpr std::size_t kMaxDiskNameBytes = 255;

// "a/b" below the root as the system shows it: "a\b".
std::string Display(std::string_view relative) {
  std::string shown(relative);
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::string Join(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined(folder);
  joined += '/';
  joined += name;
  return joined;
}

// The name under which an entry on disk is an item, or nullopt when it cannot be one.
std::optional<std::u16string> ItemName(std::string_view disk_name) {
  std::optional<std::u16string> name = platform::DecodeUtf8(disk_name);
  if (!name || !ValidateName(*name).ok()) return std::nullopt;
  return name;
}

std::u16string TarnIdOf(std::int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return platform::Utf8ToUtf16("TRN-" + digits);
}

Item MakeItem(const ItemRow& row, const disk::Entry& entry, std::u16string name) {
  Item item;
  item.id = platform::Utf8ToUtf16(row.id);
  item.tarn_id = TarnIdOf(row.number);
  item.name = std::move(name);
  item.kind = row.kind;
  item.hidden = !item.name.empty() && item.name.front() == u'.';
  item.size = entry.size;
  item.modified = entry.modified;
  item.properties = row.properties;
  return item;
}

Item MakeItem(const ItemRow& row, const disk::Entry& entry) {
  return MakeItem(row, entry, platform::Utf8ToUtf16(row.name));
}

std::string FolderDisplay(std::string_view relative) {
  return relative.empty() ? std::string("the workspace folder") : "'" + Display(relative) + "'";
}

Status NoLongerExists(ItemKind kind, std::string_view relative) {
  if (relative.empty())
    return Status(StatusCode::kNotFound, "The workspace folder no longer exists.");
  const char* noun = kind == ItemKind::kFolder ? "folder" : "file";
  return Status(StatusCode::kNotFound,
                std::string("The ") + noun + " '" + Display(relative) + "' no longer exists.");
}

// The upper-cased names of everything in `folder` but the entry named `except`.
Result<std::unordered_set<std::u16string>> TakenNames(const fs::path& folder,
                                                      std::string_view except = {}) {
  Result<std::vector<std::string>> names = disk::ReadNames(folder);
  if (!names.ok()) return names.status();
  std::unordered_set<std::u16string> taken;
  for (const std::string& name : *names) {
    if (name != except) taken.insert(platform::ToUpperString(platform::Utf8ToUtf16(name)));
  }
  return taken;
}

// The name on disk of the entry in `folder` that has `name` in any case: `name` itself when it
// is there; nullopt when there is none.
Result<std::optional<std::string>> NameOnDisk(const fs::path& folder, std::u16string_view name) {
  std::string exact = platform::Utf16ToUtf8(name);
  Result<std::optional<disk::Entry>> entry = disk::Stat(folder / exact);
  if (!entry.ok()) return entry.status();
  std::error_code error;
  if (entry->has_value() ||
      fs::symlink_status(folder / exact, error).type() != fs::file_type::not_found) {
    return std::optional<std::string>(std::move(exact));
  }
  Result<std::vector<std::string>> names = disk::ReadNames(folder);
  if (!names.ok()) return names.status();
  const std::u16string upper_name = platform::ToUpperString(name);
  for (std::string& other : *names) {
    if (platform::ToUpperString(platform::Utf8ToUtf16(other)) == upper_name) {
      return std::optional<std::string>(std::move(other));
    }
  }
  return std::optional<std::string>();
}

enum class TreeCheck { kLengthOnly, kCopyable };

// The length, in UTF-16 units, of the longest "\name\..." path below the folder `folder`. With
// kCopyable every entry must also be a folder or a file whose name a Windows file system holds.
Result<std::size_t> LongestPathBelow(const fs::path& folder, TreeCheck check) {
  Result<std::vector<std::string>> names = disk::ReadNames(folder);
  if (!names.ok()) return names.status();
  std::size_t longest = 0;
  for (const std::string& name : *names) {
    const fs::path path = folder / name;
    Result<std::optional<disk::Entry>> entry = disk::Stat(path);
    if (!entry.ok()) return entry.status();
    if (check == TreeCheck::kCopyable) {
      if (!entry->has_value()) {
        return Status(StatusCode::kInvalidArgument,
                      "'" + path.string() +
                          "' is neither a file nor a folder, so it cannot be "
                          "copied.");
      }
      if (!ItemName(name)) {
        return Status(StatusCode::kInvalidName, "The name of '" + path.string() +
                                                    "' is one a Windows file system cannot hold.");
      }
    }
    std::size_t below = 0;
    if (entry->has_value() && (*entry)->kind == ItemKind::kFolder) {
      Result<std::size_t> deeper = LongestPathBelow(path, check);
      if (!deeper.ok()) return deeper.status();
      below = *deeper;
    }
    longest = std::max(longest, 1 + platform::Utf8ToUtf16(name).size() + below);
  }
  return longest;
}

// Disk steps done inside an open transaction, undone in reverse order unless kept.
class UndoLog {
 public:
  UndoLog() = default;
  UndoLog(const UndoLog&) = delete;
  UndoLog& operator=(const UndoLog&) = delete;
  ~UndoLog() {
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) (*step)();
  }

  template <typename Step>
  void Add(Step step) {
    steps_.emplace_back(std::move(step));
  }
  void Keep() { steps_.clear(); }

 private:
  std::vector<std::function<void()>> steps_;
};

}  // namespace

struct WorkspaceStore::Located {
  ItemRow row;
  std::string relative;  // UTF-8, '/'-separated, below the root; empty for the root
  fs::path absolute;
  disk::Entry entry;

  Item item() const { return MakeItem(row, entry); }
};

namespace {

bool IsWithin(std::string_view relative, std::string_view folder) {
  return relative == folder || folder.empty() ||
         (relative.starts_with(folder) && relative[folder.size()] == '/');
}

// The items (Located) that are not inside another of them, in path order; duplicates count once.
template <typename Located>
std::vector<const Located*> Topmost(std::vector<Located>& items) {
  std::sort(items.begin(), items.end(),
            [](const Located& a, const Located& b) { return a.relative < b.relative; });
  std::vector<const Located*> tops;
  for (const Located& item : items) {
    if (tops.empty() || !IsWithin(item.relative, tops.back()->relative)) tops.push_back(&item);
  }
  return tops;
}

// A copy's document properties: the source's, created and modified by the copier.
DocumentProperties CopiedProperties(DocumentProperties properties, std::u16string_view user) {
  properties.created_by = user;
  properties.modified_by = user;
  return properties;
}

// Gives everything inside the copied folder `folder` (row `folder_number`) its row; entries
// that have a row below `source_number` (0 for a copy from outside) take its properties.
Status RecordCopiedTree(MetadataDb::Session& session, std::int64_t folder_number,
                        const fs::path& folder, std::int64_t source_number,
                        std::u16string_view user) {
  Result<std::vector<disk::Entry>> entries = disk::ReadFolder(folder);
  if (!entries.ok()) return entries.status();
  for (const disk::Entry& entry : *entries) {
    Result<ItemRow> row = session.Insert(folder_number, entry.name, entry.kind, user);
    if (!row.ok()) return row.status();
    std::optional<ItemRow> source;
    if (source_number != 0) {
      Result<std::optional<ItemRow>> found = session.FindChild(source_number, entry.name);
      if (!found.ok()) return found.status();
      if (found->has_value() && (*found)->kind == entry.kind) source = std::move(**found);
    }
    if (source) {
      if (Status status =
              session.SetProperties(row->number, CopiedProperties(source->properties, user));
          !status.ok()) {
        return status;
      }
    }
    if (entry.kind == ItemKind::kFolder) {
      if (Status status = RecordCopiedTree(session, row->number, folder / entry.name,
                                           source ? source->number : 0, user);
          !status.ok()) {
        return status;
      }
    }
  }
  return Status();
}

}  // namespace

// Opening

Result<std::unique_ptr<WorkspaceStore>> WorkspaceStore::Open(const fs::path& root,
                                                             Options options) {
  std::error_code error;
  const fs::path root_path = fs::canonical(root, error);
  if (error || !fs::is_directory(root_path)) {
    return Status(StatusCode::kNotFound,
                  "The workspace folder '" + root.string() + "' does not exist.");
  }
  const fs::path store = root_path / kStoreFolder;
  fs::create_directories(store, error);
  const fs::path lock_path = store / kLockFile;
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_fd < 0) {
    return Status(StatusCode::kIoError,
                  "Could not open '" + lock_path.string() + "': " + std::strerror(errno) + ".");
  }
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    close(lock_fd);
    return Status(StatusCode::kAlreadyExists,
                  "The workspace '" + root_path.string() + "' is already served by another store.");
  }
  for (std::string_view area : {kStaging, kTrash}) {
    // Whatever is still here was left by an operation that was cut off: a copy that never
    // arrived, or a deletion that had committed.
    fs::remove_all(store / area, error);
    fs::create_directories(store / area, error);
    if (error) {
      close(lock_fd);
      return Status(StatusCode::kIoError,
                    "Could not create '" + (store / area).string() + "': " + error.message() + ".");
    }
  }
  Result<std::unique_ptr<MetadataDb>> db =
      MetadataDb::Open(store / kDatabaseFile, options.busy_timeout);
  if (!db.ok()) {
    close(lock_fd);
    return db.status();
  }
  return std::unique_ptr<WorkspaceStore>(new WorkspaceStore(
      root_path, platform::PosixToWindowsPath(root_path.string()), lock_fd, std::move(db).value()));
}

WorkspaceStore::WorkspaceStore(fs::path root, std::u16string windows_location, int lock_fd,
                               std::unique_ptr<MetadataDb> db)
    : root_path_(std::move(root)),
      windows_location_(std::move(windows_location)),
      lock_fd_(lock_fd),
      db_(std::move(db)) {}

WorkspaceStore::~WorkspaceStore() {
  db_.reset();  // every connection closed before another store may take the workspace
  close(lock_fd_);
}

// Finding items

Result<WorkspaceStore::Located> WorkspaceStore::Locate(MetadataDb::Session& session,
                                                       std::u16string_view id) {
  Result<std::optional<ItemRow>> row = session.FindById(platform::Utf16ToUtf8(id));
  if (!row.ok()) return row.status();
  if (!row->has_value()) {
    return Status(StatusCode::kNotFound,
                  "The item with the id '" + platform::Utf16ToUtf8(id) + "' no longer exists.");
  }
  Result<std::vector<std::string>> names = session.NamesFromRoot((*row)->number);
  if (!names.ok()) return names.status();
  Located located;
  located.row = std::move(**row);
  for (const std::string& name : *names) located.relative = Join(located.relative, name);
  located.absolute = located.relative.empty() ? root_path_ : root_path_ / located.relative;
  Result<std::optional<disk::Entry>> entry = disk::Stat(located.absolute);
  if (!entry.ok()) return entry.status();
  if (!entry->has_value() || (*entry)->kind != located.row.kind) {
    if (located.row.parent != 0) DropRow(session, located.row.number);
    return NoLongerExists(located.row.kind, located.relative);
  }
  located.entry = std::move(**entry);
  return located;
}

Result<WorkspaceStore::Located> WorkspaceStore::LocateFolder(MetadataDb::Session& session,
                                                             std::u16string_view id) {
  Result<Located> located = Locate(session, id);
  if (located.ok() && located->row.kind != ItemKind::kFolder) {
    return Status(StatusCode::kInvalidArgument,
                  "'" + Display(located->relative) + "' is a file, not a folder.");
  }
  return located;
}

Result<WorkspaceStore::Located> WorkspaceStore::LocateChild(MetadataDb::Session& session,
                                                            const Located& folder,
                                                            std::u16string_view name) {
  const std::string wanted = Join(folder.relative, platform::Utf16ToUtf8(name));
  if (folder.row.kind != ItemKind::kFolder) {
    return Status(StatusCode::kNotFound, "'" + Display(wanted) + "' does not exist: '" +
                                             Display(folder.relative) + "' is a file.");
  }
  // Names from clients never leave the folder: no separators, no "..", nothing reserved.
  const bool reserved = folder.row.parent == 0 && platform::ToUpperString(name) == u".TARN";
  if (!ValidateName(name).ok() || reserved) return NoLongerExists(ItemKind::kFile, wanted);

  // A name typed in another case finds the item too.
  Result<std::optional<std::string>> disk_name = NameOnDisk(folder.absolute, name);
  if (!disk_name.ok()) return disk_name.status();
  if (!disk_name->has_value() || !ItemName(**disk_name)) {
    return NoLongerExists(ItemKind::kFile, wanted);
  }
  Result<std::optional<disk::Entry>> entry = disk::Stat(folder.absolute / **disk_name);
  if (!entry.ok()) return entry.status();
  Result<std::optional<ItemRow>> row = session.FindChild(folder.row.number, **disk_name);
  if (!row.ok()) return row.status();
  if (!entry->has_value()) {
    if (row->has_value()) DropRow(session, (*row)->number);
    return NoLongerExists(row->has_value() ? (*row)->kind : ItemKind::kFile, wanted);
  }
  if (!row->has_value() || (*row)->kind != (*entry)->kind) {
    Result<ItemRow> adopted = AdoptEntry(session, folder.row.number, **entry);
    if (!adopted.ok()) return adopted.status();
    *row = std::move(adopted).value();
  }
  Located child;
  child.row = std::move(**row);
  child.relative = Join(folder.relative, **disk_name);
  child.absolute = folder.absolute / **disk_name;
  child.entry = std::move(**entry);
  return child;
}

Result<WorkspaceStore::Located> WorkspaceStore::LocateByPath(
    MetadataDb::Session& session, std::span<const std::u16string> names) {
  Result<ItemRow> root = session.Root();
  if (!root.ok()) return root.status();
  Result<Located> current = Locate(session, platform::Utf8ToUtf16(root->id));
  for (const std::u16string& name : names) {
    if (!current.ok()) return current;
    current = LocateChild(session, *current, name);
  }
  return current;
}

Result<ItemRow> WorkspaceStore::AdoptEntry(MetadataDb::Session& session, std::int64_t parent,
                                           const disk::Entry& entry) {
  std::lock_guard lock(reconcile_mutex_);
  Result<std::optional<ItemRow>> existing = session.FindChild(parent, entry.name);
  if (!existing.ok()) return existing.status();
  if (existing->has_value() && (*existing)->kind == entry.kind) return std::move(**existing);
  Result<sqlite::Transaction> transaction = session.Begin();
  if (!transaction.ok()) return transaction.status();
  if (existing->has_value()) {
    if (Status status = session.Delete((*existing)->number); !status.ok()) return status;
  }
  Result<ItemRow> row = session.Insert(parent, entry.name, entry.kind, disk::UserName(entry.owner));
  if (!row.ok()) return row.status();
  if (Status status = transaction->Commit(); !status.ok()) return status;
  return row;
}

void WorkspaceStore::DropRow(MetadataDb::Session& session, std::int64_t number) {
  std::lock_guard lock(reconcile_mutex_);
  // Failing to forget a vanished item loses nothing: the next look tries again.
  (void)session.Delete(number);
}

Result<std::vector<Item>> WorkspaceStore::ReconciledChildren(MetadataDb::Session& session,
                                                             const Located& folder) {
  Result<std::vector<disk::Entry>> entries = disk::ReadFolder(folder.absolute);
  if (!entries.ok()) return entries.status();
  const bool at_root = folder.row.parent == 0;
  // Each entry that can be an item, under its name.
  std::unordered_map<std::string_view, std::pair<const disk::Entry*, std::u16string>> on_disk;
  on_disk.reserve(entries->size());
  for (const disk::Entry& entry : *entries) {
    if (at_root && entry.name == kStoreFolder) continue;
    if (std::optional<std::u16string> name = ItemName(entry.name)) {
      on_disk.try_emplace(entry.name, &entry, std::move(*name));
    }
  }

  // Whether the rows and the disk disagree: a row without its entry, or an entry without a row.
  auto disagree = [&](const std::vector<ItemRow>& rows) {
    std::size_t matched = 0;
    for (const ItemRow& row : rows) {
      auto found = on_disk.find(row.name);
      if (found == on_disk.end() || found->second.first->kind != row.kind) return true;
      ++matched;
    }
    return matched != on_disk.size();
  };

  Result<std::vector<ItemRow>> rows = session.Children(folder.row.number);
  if (!rows.ok()) return rows.status();
  if (disagree(*rows)) {
    std::lock_guard lock(reconcile_mutex_);
    rows = session.Children(folder.row.number);  // another listing may have reconciled it
    if (!rows.ok()) return rows.status();
    Result<sqlite::Transaction> transaction = session.Begin();
    if (!transaction.ok()) return transaction.status();
    std::unordered_set<std::string_view> kept;
    std::vector<ItemRow> reconciled;
    for (ItemRow& row : *rows) {
      auto found = on_disk.find(row.name);
      if (found == on_disk.end() || found->second.first->kind != row.kind) {
        if (Status status = session.Delete(row.number); !status.ok()) return status;
      } else {
        kept.insert(found->first);
        reconciled.push_back(std::move(row));
      }
    }
    std::unordered_map<uid_t, std::u16string> owners;
    for (const auto& [name, entry] : on_disk) {
      if (kept.contains(name)) continue;
      auto owner = owners.try_emplace(entry.first->owner);
      if (owner.second) owner.first->second = disk::UserName(entry.first->owner);
      Result<ItemRow> row =
          session.Insert(folder.row.number, name, entry.first->kind, owner.first->second);
      if (!row.ok()) return row.status();
      reconciled.push_back(std::move(row).value());
    }
    if (Status status = transaction->Commit(); !status.ok()) return status;
    rows = std::move(reconciled);
  }

  // By name: UTF-8 byte order is code point order.
  std::vector<const ItemRow*> sorted;
  sorted.reserve(rows->size());
  for (const ItemRow& row : *rows) sorted.push_back(&row);
  std::sort(sorted.begin(), sorted.end(),
            [](const ItemRow* a, const ItemRow* b) { return a->name < b->name; });
  std::vector<Item> children;
  children.reserve(sorted.size());
  for (const ItemRow* row : sorted) {
    auto& [entry, name] = on_disk.at(row->name);
    children.push_back(MakeItem(*row, *entry, std::move(name)));
  }
  return children;
}

// Lookups

Result<WorkspaceStore::Located> WorkspaceStore::LocateForReading(std::u16string_view id) {
  std::shared_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  return Locate(*session, id);
}

Result<Item> WorkspaceStore::Root() {
  return FindByPath({});
}

Result<Item> WorkspaceStore::FindById(std::u16string_view id) {
  Result<Located> located = LocateForReading(id);
  if (!located.ok()) return located.status();
  return located->item();
}

Result<Item> WorkspaceStore::FindByPath(std::span<const std::u16string> names) {
  std::shared_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> located = LocateByPath(*session, names);
  if (!located.ok()) return located.status();
  return located->item();
}

Result<Item> WorkspaceStore::FindChild(std::u16string_view folder_id, std::u16string_view name) {
  std::shared_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> folder = LocateFolder(*session, folder_id);
  if (!folder.ok()) return folder.status();
  Result<Located> child = LocateChild(*session, *folder, name);
  if (!child.ok()) return child.status();
  return child->item();
}

Result<std::vector<Item>> WorkspaceStore::ListChildren(std::u16string_view folder_id) {
  std::shared_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> folder = LocateFolder(*session, folder_id);
  if (!folder.ok()) return folder.status();
  return ReconciledChildren(*session, *folder);
}

Result<std::u16string> WorkspaceStore::RelativePath(std::u16string_view id) {
  Result<Located> located = LocateForReading(id);
  if (!located.ok()) return located.status();
  return platform::Utf8ToUtf16(Display(located->relative));
}

Result<fs::path> WorkspaceStore::AbsolutePath(std::u16string_view id) {
  Result<Located> located = LocateForReading(id);
  if (!located.ok()) return located.status();
  return located->absolute;
}

Result<std::u16string> WorkspaceStore::WindowsPath(std::u16string_view id) {
  Result<Located> located = LocateForReading(id);
  if (!located.ok()) return located.status();
  return WindowsPathOf(located->relative);
}

std::u16string WorkspaceStore::WindowsPathOf(std::string_view relative) const {
  if (relative.empty()) return windows_location_;
  std::u16string path = windows_location_;
  if (path.back() != u'\\') path += u'\\';
  path += platform::Utf8ToUtf16(Display(relative));
  return path;
}

Status WorkspaceStore::CheckNewChild(std::string_view folder, std::u16string_view name,
                                     std::size_t longest_below) const {
  if (Status status = ValidateName(name); !status.ok()) return status;
  const std::string disk_name = platform::Utf16ToUtf8(name);
  if (disk_name.size() > kMaxDiskNameBytes) {
    return Status(StatusCode::kInvalidName,
                  "The name '" + disk_name + "' is too long for the workspace's file system (" +
                      std::to_string(disk_name.size()) + " bytes as UTF-8, at most " +
                      std::to_string(kMaxDiskNameBytes) + ").");
  }
  const std::u16string path = WindowsPathOf(Join(folder, disk_name));
  if (Status status = ValidatePathLength(path); !status.ok()) return status;
  if (path.size() + longest_below > kMaxPathLength) {
    return Status(StatusCode::kInvalidName, "Items inside '" + platform::Utf16ToUtf8(path) +
                                                "' would have paths longer than " +
                                                std::to_string(kMaxPathLength) + " characters.");
  }
  return Status();
}

Status WorkspaceStore::CheckChildName(std::u16string_view folder_id, std::u16string_view name) {
  std::shared_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> folder = LocateFolder(*session, folder_id);
  if (!folder.ok()) return folder.status();
  return CheckNewChild(folder->relative, name, 0);
}

fs::path WorkspaceStore::NewScratchPath(std::string_view area) {
  return root_path_ / kStoreFolder / area / std::to_string(++scratch_count_);
}

// Changes

Result<Item> WorkspaceStore::CreateFolderIn(MetadataDb::Session& session, const Located& folder,
                                            std::u16string_view name, std::u16string_view user) {
  if (Status status = CheckNewChild(folder.relative, name, 0); !status.ok()) return status;
  Result<std::unordered_set<std::u16string>> taken = TakenNames(folder.absolute);
  if (!taken.ok()) return taken.status();
  if (taken->contains(platform::ToUpperString(name))) {
    return Status(StatusCode::kAlreadyExists, "An item named '" + platform::Utf16ToUtf8(name) +
                                                  "' already exists in " +
                                                  FolderDisplay(folder.relative) + ".");
  }
  const std::string disk_name = platform::Utf16ToUtf8(name);
  const fs::path path = folder.absolute / disk_name;
  Result<sqlite::Transaction> transaction = session.Begin();
  if (!transaction.ok()) return transaction.status();
  if (Status status = disk::MakeFolder(path); !status.ok()) return status;
  UndoLog undo;
  undo.Add([&] { (void)disk::RemoveTree(path); });
  Result<ItemRow> row = session.Insert(folder.row.number, disk_name, ItemKind::kFolder, user);
  if (!row.ok()) return row.status();
  Result<std::optional<disk::Entry>> entry = disk::Stat(path);
  if (!entry.ok()) return entry.status();
  if (!entry->has_value()) {
    return NoLongerExists(ItemKind::kFolder, Join(folder.relative, disk_name));
  }
  if (Status status = transaction->Commit(); !status.ok()) return status;
  undo.Keep();
  return MakeItem(*row, **entry);
}

Result<Item> WorkspaceStore::CreateFolder(std::u16string_view folder_id, std::u16string_view name,
                                          std::u16string_view user) {
  std::unique_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> folder = LocateFolder(*session, folder_id);
  if (!folder.ok()) return folder.status();
  return CreateFolderIn(*session, *folder, name, user);
}

Result<Item> WorkspaceStore::CreateNewFolder(std::u16string_view folder_id,
                                             std::u16string_view user) {
  std::unique_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> folder = LocateFolder(*session, folder_id);
  if (!folder.ok()) return folder.status();
  Result<std::unordered_set<std::u16string>> taken = TakenNames(folder->absolute);
  if (!taken.ok()) return taken.status();
  return CreateFolderIn(*session, *folder, UniqueName(kNewFolderName, NameKind::kFolder, *taken),
                        user);
}

Result<Item> WorkspaceStore::Rename(std::u16string_view id, std::u16string_view name,
                                    std::u16string_view user) {
  std::unique_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> item = Locate(*session, id);
  if (!item.ok()) return item.status();
  if (item->row.parent == 0) {
    return Status(StatusCode::kInvalidArgument, "The workspace folder itself cannot be renamed.");
  }
  if (Status status = ValidateName(name); !status.ok()) return status;
  const std::string disk_name = platform::Utf16ToUtf8(name);
  if (disk_name == item->row.name) return item->item();

  std::string_view parent = item->relative;
  parent.remove_suffix(std::min(parent.size(), item->row.name.size() + 1));  // "/name"
  const fs::path parent_path = item->absolute.parent_path();
  Result<std::unordered_set<std::u16string>> taken = TakenNames(parent_path, item->row.name);
  if (!taken.ok()) return taken.status();
  if (taken->contains(platform::ToUpperString(name))) {
    return Status(
        StatusCode::kAlreadyExists,
        "An item named '" + disk_name + "' already exists in " + FolderDisplay(parent) + ".");
  }
  std::size_t longest_below = 0;
  if (item->row.kind == ItemKind::kFolder && disk_name.size() > item->row.name.size()) {
    Result<std::size_t> longest = LongestPathBelow(item->absolute, TreeCheck::kLengthOnly);
    if (!longest.ok()) return longest.status();
    longest_below = *longest;
  }
  if (Status status = CheckNewChild(parent, name, longest_below); !status.ok()) return status;

  const fs::path target = parent_path / disk_name;
  Result<sqlite::Transaction> transaction = session->Begin();
  if (!transaction.ok()) return transaction.status();
  if (Status status = disk::Rename(item->absolute, target); !status.ok()) return status;
  UndoLog undo;
  undo.Add([&] { (void)disk::Rename(target, item->absolute); });
  if (Status status = session->Move(item->row.number, item->row.parent, disk_name, user);
      !status.ok()) {
    return status;
  }
  if (Status status = transaction->Commit(); !status.ok()) return status;
  undo.Keep();
  item->row.name = disk_name;
  item->row.properties.modified_by = user;
  return item->item();
}

Status WorkspaceStore::Delete(std::span<const std::u16string> ids) {
  std::unique_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  std::vector<Located> items;
  for (const std::u16string& id : ids) {
    Result<Located> item = Locate(*session, id);
    if (!item.ok()) return item.status();
    if (item->row.parent == 0) {
      return Status(StatusCode::kInvalidArgument, "The workspace folder itself cannot be deleted.");
    }
    items.push_back(std::move(item).value());
  }
  // An item inside another deleted folder goes with it.
  const std::vector<const Located*> tops = Topmost(items);
  if (tops.empty()) return Status();

  const fs::path trash = NewScratchPath(kTrash);
  if (Status status = disk::MakeFolder(trash); !status.ok()) return status;
  Result<sqlite::Transaction> transaction = session->Begin();
  if (!transaction.ok()) {
    (void)disk::RemoveTree(trash);
    return transaction.status();
  }
  {
    UndoLog undo;
    undo.Add([&] { (void)disk::RemoveTree(trash); });
    for (const Located* item : tops) {
      // Into the trash first: a rename is all or nothing, where removing a tree is not.
      const fs::path moved = trash / std::to_string(item->row.number);
      if (Status status = disk::Rename(item->absolute, moved); !status.ok()) return status;
      undo.Add([item, moved] { (void)disk::Rename(moved, item->absolute); });
      if (Status status = session->Delete(item->row.number); !status.ok()) return status;
    }
    if (Status status = transaction->Commit(); !status.ok()) return status;
    undo.Keep();
  }
  // Committed: the tree is gone from the workspace. What cannot be removed now is removed when
  // the store next opens.
  (void)disk::RemoveTree(trash);
  return Status();
}

Result<std::vector<Item>> WorkspaceStore::Move(std::span<const std::u16string> ids,
                                               std::u16string_view folder_id,
                                               std::u16string_view user) {
  std::unique_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> folder = LocateFolder(*session, folder_id);
  if (!folder.ok()) return folder.status();
  std::vector<Located> items;
  for (const std::u16string& id : ids) {
    Result<Located> item = Locate(*session, id);
    if (!item.ok()) return item.status();
    if (IsWithin(folder->relative, item->relative)) {
      return Status(StatusCode::kInvalidArgument,
                    item->row.parent == 0
                        ? std::string("The workspace folder itself cannot be moved.")
                        : "'" + Display(item->relative) + "' cannot be moved into itself.");
    }
    items.push_back(std::move(item).value());
  }
  // An item inside another moved folder goes with it; one already in the folder stays.
  std::vector<const Located*> moves = Topmost(items);
  std::erase_if(moves, [&](const Located* item) { return item->row.parent == folder->row.number; });
  Result<std::unordered_set<std::u16string>> taken = TakenNames(folder->absolute);
  if (!taken.ok()) return taken.status();
  std::vector<std::string> names;
  for (const Located* item : moves) {
    const NameKind kind = item->row.kind == ItemKind::kFolder ? NameKind::kFolder : NameKind::kFile;
    const std::u16string name = UniqueName(platform::Utf8ToUtf16(item->row.name), kind, *taken);
    std::size_t longest_below = 0;
    if (item->row.kind == ItemKind::kFolder) {
      Result<std::size_t> longest = LongestPathBelow(item->absolute, TreeCheck::kLengthOnly);
      if (!longest.ok()) return longest.status();
      longest_below = *longest;
    }
    if (Status status = CheckNewChild(folder->relative, name, longest_below); !status.ok()) {
      return status;
    }
    taken->insert(platform::ToUpperString(name));
    names.push_back(platform::Utf16ToUtf8(name));
  }

  Result<sqlite::Transaction> transaction = session->Begin();
  if (!transaction.ok()) return transaction.status();
  UndoLog undo;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const Located& item = *moves[i];
    const fs::path target = folder->absolute / names[i];
    if (Status status = disk::Rename(item.absolute, target); !status.ok()) return status;
    undo.Add([&item, target] { (void)disk::Rename(target, item.absolute); });
    if (Status status = session->Move(item.row.number, folder->row.number, names[i], user);
        !status.ok()) {
      return status;
    }
  }
  if (Status status = transaction->Commit(); !status.ok()) return status;
  undo.Keep();

  std::vector<Item> moved;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    ItemRow row = moves[i]->row;
    row.parent = folder->row.number;
    row.name = names[i];
    row.properties.modified_by = user;
    moved.push_back(MakeItem(row, moves[i]->entry));
  }
  return moved;
}

Result<std::vector<Item>> WorkspaceStore::CopyIn(std::u16string_view folder_id,
                                                 std::span<const fs::path> sources,
                                                 std::u16string_view user) {
  std::unique_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> folder = LocateFolder(*session, folder_id);
  if (!folder.ok()) return folder.status();
  Result<std::unordered_set<std::u16string>> taken = TakenNames(folder->absolute);
  if (!taken.ok()) return taken.status();

  struct Copy {
    fs::path source;
    std::string name;  // in the target folder
    ItemKind kind;
    std::optional<ItemRow> source_row;  // for a copy of an item of this workspace
  };
  std::vector<Copy> copies;
  const fs::path store = root_path_ / kStoreFolder;
  for (const fs::path& source : sources) {
    Result<std::optional<disk::Entry>> entry = disk::Stat(source);
    if (!entry.ok()) return entry.status();
    if (!entry->has_value()) {
      return Status(StatusCode::kNotFound, "'" + source.string() +
                                               "' does not exist or is neither a file nor a "
                                               "folder.");
    }
    std::error_code error;
    const fs::path canonical = fs::canonical(source, error);
    if (error) return Status(StatusCode::kIoError, "Could not read '" + source.string() + "'.");
    if (std::mismatch(store.begin(), store.end(), canonical.begin(), canonical.end()).first ==
        store.end()) {
      return Status(StatusCode::kInvalidArgument,
                    "'" + source.string() + "' belongs to the workspace's own records.");
    }
    std::size_t longest_below = 0;
    if ((*entry)->kind == ItemKind::kFolder) {
      if (std::mismatch(canonical.begin(), canonical.end(), folder->absolute.begin(),
                        folder->absolute.end())
              .first == canonical.end()) {
        return Status(StatusCode::kInvalidArgument,
                      "The folder '" + source.string() + "' cannot be copied into itself.");
      }
      Result<std::size_t> longest = LongestPathBelow(source, TreeCheck::kCopyable);
      if (!longest.ok()) return longest.status();
      longest_below = *longest;
    }
    std::optional<std::u16string> name = platform::DecodeUtf8(canonical.filename().string());
    if (!name) {
      return Status(StatusCode::kInvalidName,
                    "The name of '" + source.string() + "' is not valid text.");
    }
    if (Status status = ValidateName(*name); !status.ok()) return status;
    const NameKind kind = (*entry)->kind == ItemKind::kFolder ? NameKind::kFolder : NameKind::kFile;
    const std::u16string chosen = UniqueName(*name, kind, *taken);
    if (Status status = CheckNewChild(folder->relative, chosen, longest_below); !status.ok()) {
      return status;
    }
    taken->insert(platform::ToUpperString(chosen));
    copies.push_back({canonical, platform::Utf16ToUtf8(chosen), (*entry)->kind, std::nullopt});

    // A copy of one of the workspace's own documents keeps its properties.
    const fs::path inside = canonical.lexically_relative(root_path_);
    if (!inside.empty() && *inside.begin() != "..") {
      std::vector<std::u16string> names;
      for (const fs::path& part : inside) names.push_back(platform::Utf8ToUtf16(part.string()));
      Result<Located> item = LocateByPath(*session, names);
      if (item.ok()) copies.back().source_row = std::move(item->row);
    }
  }
  if (copies.empty()) return std::vector<Item>();

  // Copies are made in staging first, so that the tree only ever sees whole copies.
  const fs::path staging = NewScratchPath(kStaging);
  if (Status status = disk::MakeFolder(staging); !status.ok()) return status;
  UndoLog undo;
  undo.Add([&] { (void)disk::RemoveTree(staging); });
  for (const Copy& copy : copies) {
    if (Status status = disk::CopyTree(copy.source, staging / copy.name); !status.ok()) {
      return status;
    }
  }
  Result<sqlite::Transaction> transaction = session->Begin();
  if (!transaction.ok()) return transaction.status();
  std::vector<Item> copied;
  for (const Copy& copy : copies) {
    const fs::path staged = staging / copy.name;
    const fs::path target = folder->absolute / copy.name;
    if (Status status = disk::Rename(staged, target); !status.ok()) return status;
    undo.Add([staged, target] { (void)disk::Rename(target, staged); });
    Result<ItemRow> row = session->Insert(folder->row.number, copy.name, copy.kind, user);
    if (!row.ok()) return row.status();
    if (copy.source_row) {
      row->properties = CopiedProperties(copy.source_row->properties, user);
      if (Status status = session->SetProperties(row->number, row->properties); !status.ok()) {
        return status;
      }
    }
    if (copy.kind == ItemKind::kFolder) {
      if (Status status = RecordCopiedTree(*session, row->number, target,
                                           copy.source_row ? copy.source_row->number : 0, user);
          !status.ok()) {
        return status;
      }
    }
    Result<std::optional<disk::Entry>> entry = disk::Stat(target);
    if (!entry.ok()) return entry.status();
    if (!entry->has_value()) return NoLongerExists(copy.kind, Join(folder->relative, copy.name));
    copied.push_back(MakeItem(*row, **entry));
  }
  if (Status status = transaction->Commit(); !status.ok()) return status;
  undo.Keep();
  (void)disk::RemoveTree(staging);  // empty now
  return copied;
}

Result<Item> WorkspaceStore::WriteFile(std::u16string_view folder_id, std::u16string_view name,
                                       std::span<const std::uint8_t> content,
                                       std::u16string_view user) {
  std::unique_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> folder = LocateFolder(*session, folder_id);
  if (!folder.ok()) return folder.status();
  if (Status status = CheckNewChild(folder->relative, name, 0); !status.ok()) return status;

  // The file that has the name in any case gets the new content.
  Result<std::optional<std::string>> found = NameOnDisk(folder->absolute, name);
  if (!found.ok()) return found.status();
  const std::string disk_name = found->value_or(platform::Utf16ToUtf8(name));
  std::optional<ItemRow> existing;
  if (found->has_value()) {
    Result<std::optional<disk::Entry>> entry = disk::Stat(folder->absolute / disk_name);
    if (!entry.ok()) return entry.status();
    if (!entry->has_value() || (*entry)->kind != ItemKind::kFile || !ItemName(disk_name)) {
      return Status(StatusCode::kAlreadyExists, "'" + disk_name + "' in " +
                                                    FolderDisplay(folder->relative) +
                                                    " is not a file, so it cannot be written.");
    }
    Result<ItemRow> row = AdoptEntry(*session, folder->row.number, **entry);
    if (!row.ok()) return row.status();
    existing = std::move(row).value();
  }

  const fs::path target = folder->absolute / disk_name;
  const fs::path written = NewScratchPath(kStaging);
  if (Status status = disk::WriteNewFile(written, content); !status.ok()) return status;
  UndoLog undo;
  undo.Add([&] { (void)disk::RemoveTree(written); });
  Result<sqlite::Transaction> transaction = session->Begin();
  if (!transaction.ok()) return transaction.status();
  ItemRow row;
  if (existing) {
    // The old content stays reachable under a second name until the change has committed.
    const fs::path backup = NewScratchPath(kStaging);
    if (Status status = disk::HardLink(target, backup); !status.ok()) return status;
    undo.Add([backup] { (void)disk::RemoveTree(backup); });
    std::error_code error;
    fs::rename(written, target, error);
    if (error) {
      return Status(StatusCode::kIoError,
                    "Could not replace '" + target.string() + "': " + error.message() + ".");
    }
    undo.Add([backup, target] {
      std::error_code ignored;
      fs::rename(backup, target, ignored);
    });
    if (Status status = session->MarkModified(existing->number, user); !status.ok()) {
      return status;
    }
    row = std::move(*existing);
    row.properties.modified_by = user;
    if (Status status = transaction->Commit(); !status.ok()) return status;
    undo.Keep();
    (void)disk::RemoveTree(backup);
  } else {
    if (Status status = disk::Rename(written, target); !status.ok()) return status;
    undo.Add([target] { (void)disk::RemoveTree(target); });
    Result<ItemRow> inserted =
        session->Insert(folder->row.number, disk_name, ItemKind::kFile, user);
    if (!inserted.ok()) return inserted.status();
    row = std::move(inserted).value();
    if (Status status = transaction->Commit(); !status.ok()) return status;
    undo.Keep();
  }
  Result<std::optional<disk::Entry>> entry = disk::Stat(target);
  if (!entry.ok()) return entry.status();
  if (!entry->has_value()) {
    return NoLongerExists(ItemKind::kFile, Join(folder->relative, disk_name));
  }
  return MakeItem(row, **entry);
}

Result<Item> WorkspaceStore::SetProperties(std::u16string_view id, const PropertyChanges& changes,
                                           std::u16string_view user) {
  if (changes.tags) {
    for (const std::u16string& tag : *changes.tags) {
      if (tag.empty() || tag.find(u';') != std::u16string::npos) {
        return Status(StatusCode::kInvalidArgument, "The tag '" + platform::Utf16ToUtf8(tag) +
                                                        "' must not be empty or hold ';'.");
      }
    }
  }
  std::unique_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> item = Locate(*session, id);
  if (!item.ok()) return item.status();
  DocumentProperties& properties = item->row.properties;
  if (changes.title) properties.title = *changes.title;
  if (changes.author) properties.author = *changes.author;
  if (changes.tags) properties.tags = *changes.tags;
  if (changes.version) properties.version = *changes.version;
  if (changes.state) properties.state = *changes.state;
  properties.modified_by = user;
  if (Status status = session->SetProperties(item->row.number, properties); !status.ok()) {
    return status;
  }
  return item->item();
}

// Content

Result<disk::FileReader> WorkspaceStore::OpenFile(std::u16string_view id) {
  std::shared_lock lock(tree_mutex_);
  Result<MetadataDb::Session> session = db_->Lease();
  if (!session.ok()) return session.status();
  Result<Located> item = Locate(*session, id);
  if (!item.ok()) return item.status();
  if (item->row.kind != ItemKind::kFile) {
    return Status(StatusCode::kInvalidArgument,
                  "'" + Display(item->relative) + "' is a folder, not a file.");
  }
  return disk::FileReader::Open(item->absolute);
}

Result<std::vector<std::uint8_t>> WorkspaceStore::ReadFile(std::u16string_view id) {
  Result<disk::FileReader> reader = OpenFile(id);
  if (!reader.ok()) return reader.status();
  std::vector<std::uint8_t> content;
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    const std::size_t size = content.size();
    content.resize(size + kChunk);
    Result<std::size_t> count = reader->Read(std::span(content).subspan(size));
    if (!count.ok()) return count.status();
    content.resize(size + *count);
    if (*count == 0) return content;
  }
}

}  // namespace service
