// Opening and closing a workspace store. The store's operations live by concern in
// workspace_lookups.cc (items and paths), workspace_commands.cc (new folders, renames,
// deletions), workspace_drops.cc (moves and copies), workspace_content.cc (reading and writing
// files) and workspace_properties.cc (document properties).
#include "service/store/workspace_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/path.h"
#include "service/store/workspace_store_internal.h"

namespace service {
namespace fs = std::filesystem;

namespace {

// Takes the workspace for this process: the lock stays while the descriptor is open.
Result<int> LockWorkspace(const fs::path& store, const fs::path& root_path) {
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
  return lock_fd;
}

// Undoes the disk steps of a change that was cut off before its transaction committed.
Status FinishCutOffChange(const fs::path& root, MetadataDb& db) {
  ChangeJournal journal(root);
  const std::optional<ChangeJournal::CutOff> cut_off = journal.Read();
  if (!cut_off) return Status();
  TARN_ASSIGN_OR_RETURN(MetadataDb::Session session, db.Lease());
  TARN_ASSIGN_OR_RETURN(const std::int64_t last, session.LastChange());
  if (last != cut_off->serial) {
    for (auto step = cut_off->steps.rbegin(); step != cut_off->steps.rend(); ++step) step->Run();
  }
  journal.Discard();
  return Status();
}

// Opens the metadata database, finishes a change that was cut off, then clears staging and
// trash.
Result<std::unique_ptr<MetadataDb>> OpenRecords(const fs::path& root,
                                                const WorkspaceStore::Options& options) {
  const fs::path store = root / kStoreFolder;
  TARN_ASSIGN_OR_RETURN(std::unique_ptr<MetadataDb> db,
                        MetadataDb::Open(store / kDatabaseFile, options.busy_timeout));
  TARN_RETURN_IF_FAILED(FinishCutOffChange(root, *db));
  for (std::string_view area : {kStaging, kTrash}) {
    // Whatever is still here was left by an operation that was cut off: a copy that never
    // arrived, or a deletion that had committed.
    std::error_code error;
    fs::remove_all(store / area, error);
    fs::create_directories(store / area, error);
    if (error) {
      return Status(StatusCode::kIoError,
                    "Could not create '" + (store / area).string() + "': " + error.message() + ".");
    }
  }
  return db;
}

}  // namespace

Result<std::unique_ptr<WorkspaceStore>> WorkspaceStore::Open(const fs::path& root,
                                                             Options options) {
  std::error_code error;
  const fs::path root_path = fs::canonical(root, error);
  if (error == std::errc::no_such_file_or_directory) {
    return Status(StatusCode::kNotFound,
                  "The workspace folder '" + root.string() + "' does not exist.");
  }
  if (error) {
    return Status(StatusCode::kIoError, "The workspace folder '" + root.string() +
                                            "' cannot be reached: " + error.message() + ".");
  }
  if (!fs::is_directory(root_path)) {
    return Status(StatusCode::kInvalidArgument,
                  "The workspace '" + root.string() + "' is a file; give the folder to serve.");
  }
  if (access(root_path.c_str(), R_OK | W_OK | X_OK) != 0) {
    return Status(StatusCode::kIoError,
                  "The workspace folder '" + root.string() +
                      "' cannot be read and written: " + std::strerror(errno) + ".");
  }
  const fs::path store = root_path / kStoreFolder;
  fs::create_directories(store, error);
  if (error) {
    return Status(StatusCode::kIoError,
                  "Could not create '" + store.string() + "': " + error.message() + ".");
  }
  TARN_ASSIGN_OR_RETURN(const int lock_fd, LockWorkspace(store, root_path));
  Result<std::unique_ptr<MetadataDb>> db = OpenRecords(root_path, options);
  if (!db.ok()) {
    close(lock_fd);
    return db.status();
  }
  return std::unique_ptr<WorkspaceStore>(
      new WorkspaceStore(root_path, platform::PosixToWindowsPath(root_path.string()), lock_fd,
                         std::move(db).value(), std::move(options.note)));
}

WorkspaceStore::WorkspaceStore(fs::path root, std::u16string windows_location, int lock_fd,
                               std::unique_ptr<MetadataDb> db,
                               std::function<void(std::string_view)> note)
    : root_path_(std::move(root)),
      windows_location_(std::move(windows_location)),
      lock_fd_(lock_fd),
      db_(std::move(db)),
      journal_(root_path_),
      note_(std::move(note)) {}

WorkspaceStore::~WorkspaceStore() {
  db_.reset();  // every connection closed before another store may take the workspace
  close(lock_fd_);
}

fs::path WorkspaceStore::NewScratchPath(std::string_view area) {
  return root_path_ / kStoreFolder / area / std::to_string(++scratch_count_);
}

}  // namespace service
