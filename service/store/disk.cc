/*
 * Wraps POSIX and std::filesystem calls so that a failure comes back as a Status naming the
 * action, the path and the system's reason. Steps on the disk first ask Injected whether a test
 * wants them to fail, then make the call and pass its errno to Failure. The functions that
 * describe entries share EntryOf, which turns a stat record into an Entry or rejects its type.
 * ForEachName walks a folder for both listing functions, and CopyTree calls itself for each level
 * of a tree. FileReader owns one descriptor from Open until it is destroyed or moved from.
 */
#include "service/store/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/fault_injection.h"
#include "platform/text.h"

namespace service::disk {
namespace {

Status Failure(std::string_view action, const std::filesystem::path& path, int error) {
  std::string message = "Could not ";
  message += action;
  message += " '" + path.string() + "': " + std::strerror(error) + '.';
  // Only ENOENT becomes kNotFound, so callers can tell a missing path from other trouble; an
  // EEXIST from mkdir, for one, comes out as kIoError.
  return Status(error == ENOENT ? StatusCode::kNotFound : StatusCode::kIoError, std::move(message));
}

Status Failure(std::string_view action, const std::filesystem::path& path,
               const std::error_code& error) {
  return Failure(action, path, error.value());
}

// A test may fail any step with an errno of its choice (platform/fault_injection.h), before
// the step touches the disk.
Status Injected(std::string_view action, const std::filesystem::path& path) {
  int error = 0;
  if (platform::fault::Fails(platform::fault::Layer::kFile, &error)) {
    return Failure(action, path, error);
  }
  return Status();
}

// Gives nullopt for anything but a folder or a regular file, including a link whose own record was
// read with lstat. The size of a folder stays 0, whatever the system reports for it.
std::optional<Entry> EntryOf(std::string name, const struct stat& info) {
  Entry entry;
  if (S_ISDIR(info.st_mode)) {
    entry.kind = ItemKind::kFolder;
  } else if (S_ISREG(info.st_mode)) {
    entry.kind = ItemKind::kFile;
    entry.size = static_cast<std::uint64_t>(info.st_size);
  } else {
    return std::nullopt;
  }
  entry.name = std::move(name);
  entry.modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  entry.owner = info.st_uid;
  return entry;
}

// Calls `visit(dir_fd, name)` for each entry of `folder` but "." and "..".
template <typename Visit>
Status ForEachName(const std::filesystem::path& folder, Visit visit) {
  TARN_RETURN_IF_FAILED(Injected("read the folder", folder));
  // Closed on every way out, also when `visit` throws.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
  if (!dir) return Failure("read the folder", folder, errno);
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because `visit` may have left a value in it.
    errno = 0;
    const dirent* record = readdir(dir.get());
    if (record == nullptr) break;
    const std::string_view name = record->d_name;
    if (name == "." || name == "..") continue;
    // `name` points into the record of readdir, which the next call may overwrite, so `visit` must
    // copy what it keeps. The descriptor still belongs to `dir` and must not be closed.
    visit(dirfd(dir.get()), name);
  }
  const int error = errno;
  if (error != 0) return Failure("read the folder", folder, error);
  return Status();
}

}  // namespace

Result<std::vector<Entry>> ReadFolder(const std::filesystem::path& folder,
                                      std::vector<std::string>* left_out) {
  std::vector<Entry> entries;
  TARN_RETURN_IF_FAILED(ForEachName(folder, [&](int dir_fd, std::string_view name) {
    const std::string text(name);
    struct stat info;
    // Entries removed between readdir and here are simply not listed.
    if (fstatat(dir_fd, text.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    const bool link = S_ISLNK(info.st_mode);
    std::optional<Entry> entry;
    // For a link the second call overwrites `info` with the record of its target, which is why
    // `link` was worked out before. If the link leads nowhere, the call fails, `entry` stays empty
    // and the name goes to `left_out`.
    if (!link || fstatat(dir_fd, text.c_str(), &info, 0) == 0) entry = EntryOf(text, info);
    if (entry) {
      entry->link = link;
      entries.push_back(std::move(*entry));
    } else if (left_out) {
      left_out->push_back(text);
    }
  }));
  return entries;
}

Result<std::vector<std::string>> ReadNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  TARN_RETURN_IF_FAILED(
      ForEachName(folder, [&](int, std::string_view name) { names.emplace_back(name); }));
  return names;
}

Result<std::optional<Entry>> Stat(const std::filesystem::path& path) {
  TARN_RETURN_IF_FAILED(Injected("read", path));
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    // ENOTDIR means that a parent in the path is not a folder, as in "a.txt/b", so nothing can be
    // there either.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<Entry>();
    return Failure("read", path, errno);
  }
  return EntryOf(path.filename().string(), info);
}

Result<std::optional<Entry>> StatFollowingLinks(const std::filesystem::path& path) {
  TARN_RETURN_IF_FAILED(Injected("read", path));
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return std::optional<Entry>();
    return Failure("read", path, errno);
  }
  std::optional<Entry> entry = EntryOf(path.filename().string(), info);
  // `info` is reused for the link itself, so this must come after EntryOf has copied out the
  // target's fields.
  if (entry) entry->link = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  return entry;
}

Result<std::optional<std::filesystem::path>> RealPath(const std::filesystem::path& path) {
  TARN_RETURN_IF_FAILED(Injected("read", path));
  // Given a null buffer, realpath allocates the result with malloc, hence `free` as the deleter.
  const std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), &free);
  if (real) return std::optional<std::filesystem::path>(real.get());
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
    return std::optional<std::filesystem::path>();
  }
  return Failure("read", path, errno);
}

Status MakeFolder(const std::filesystem::path& path) {
  TARN_RETURN_IF_FAILED(Injected("create the folder", path));
  if (mkdir(path.c_str(), 0777) != 0) return Failure("create the folder", path, errno);
  return Status();
}

Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  TARN_RETURN_IF_FAILED(Injected("rename", from));
  // RENAME_NOREPLACE makes the check and the rename one step in the kernel, so no other process
  // can create `to` in between.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status();
  }
  const int error = errno;
  struct stat from_info, to_info;
  // On a file system that ignores case, renaming "Notes" to "notes" finds the file itself at `to`
  // and fails with EEXIST. The same device and inode show this, and a plain rename then changes
  // the case. The first errno is saved above because the lstat calls may overwrite it.
  const bool same_file = error == EEXIST && lstat(from.c_str(), &from_info) == 0 &&
                         lstat(to.c_str(), &to_info) == 0 && from_info.st_dev == to_info.st_dev &&
                         from_info.st_ino == to_info.st_ino;
  if (same_file && rename(from.c_str(), to.c_str()) == 0) return Status();
  if (error == EEXIST) {
    return Status(StatusCode::kAlreadyExists, "Could not rename '" + from.string() + "': '" +
                                                  to.string() + "' already exists.");
  }
  return Failure("rename", from, error);
}

Status RemoveTree(const std::filesystem::path& path) {
  TARN_RETURN_IF_FAILED(Injected("remove", path));
  std::error_code error;
  // A path that does not exist is no error to remove_all, so removing twice succeeds. A link is
  // removed itself; its target stays.
  std::filesystem::remove_all(path, error);
  if (error) return Failure("remove", path, error);
  return Status();
}

Status CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  TARN_RETURN_IF_FAILED(Injected("copy", from));
  std::error_code error;
  // The link itself is examined: a link given as `from` is refused below, and links inside a
  // folder are left out of the copy. A failure part-way leaves in place what was copied so far.
  const fs::file_status status = fs::symlink_status(from, error);
  if (error) return Failure("read", from, error);
  if (fs::is_regular_file(status)) {
    if (!fs::copy_file(from, to, fs::copy_options::none, error)) {
      return Failure("copy", from, error);
    }
  } else if (fs::is_directory(status)) {
    TARN_RETURN_IF_FAILED(MakeFolder(to));
    // A failed increment sets `error` and ends the loop, so it has to be checked again afterwards
    // to tell a broken read from a finished one.
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
      const fs::file_status child = it->symlink_status(error);
      if (error) break;
      if (!fs::is_regular_file(child) && !fs::is_directory(child)) continue;
      TARN_RETURN_IF_FAILED(CopyTree(it->path(), to / it->path().filename()));
    }
    if (error) return Failure("read the folder", from, error);
  } else {
    return Status(StatusCode::kInvalidArgument,
                  "'" + from.string() + "' is neither a file nor a folder.");
  }
  // The time is set last because creating children in a folder changes the folder's own
  // modification time.
  fs::last_write_time(to, fs::last_write_time(from, error), error);
  if (error) return Failure("set the time of", to, error);
  return Status();
}

Status WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> content) {
  TARN_RETURN_IF_FAILED(Injected("create the file", path));
  // O_EXCL fails if anything is already at `path`. The unlink further down therefore runs only
  // after this call has created the file itself.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Failure("create the file", path, errno);
  std::size_t written = 0;
  int error = 0;
  // If 10 bytes are to be written and the first call takes 4, the next one starts at byte 4 with 6
  // left. Empty content skips the loop and leaves an empty file.
  while (written < content.size() && error == 0) {
    const ssize_t count = write(fd, content.data() + written, content.size() - written);
    if (count >= 0) {
      written += static_cast<std::size_t>(count);
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  // Some file systems report a failed write only on close, so its result counts too, unless an
  // earlier error is already held.
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    unlink(path.c_str());
    return Failure("write the file", path, error);
  }
  return Status();
}

Status HardLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  TARN_RETURN_IF_FAILED(Injected("link", target));
  // The `::` is needed because the parameter `link` hides the system function of that name.
  if (::link(target.c_str(), link.c_str()) != 0) return Failure("link", target, errno);
  return Status();
}

std::u16string UserName(uid_t uid) {
  char buffer[1024];
  passwd record;
  passwd* found = nullptr;
  // An unknown user gives 0 with `found` null, so both are tested. The name lies in `buffer` and
  // is converted before that goes away.
  if (getpwuid_r(uid, &record, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return platform::Utf8ToUtf16(found->pw_name);
  }
  return platform::Utf8ToUtf16(std::to_string(uid));
}

// FileReader

Result<FileReader> FileReader::Open(const std::filesystem::path& path) {
  TARN_RETURN_IF_FAILED(Injected("open the file", path));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure("open the file", path, errno);
  return FileReader(fd, path);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileReader::~FileReader() {
  if (fd_ >= 0) close(fd_);
}

Result<std::filesystem::path> FileReader::RealPath() const {
  std::error_code error;
  // Linux shows each open descriptor as a link to its file. The answer is thus about the file that
  // was opened, even if the path leads elsewhere by now.
  std::filesystem::path real =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd_), error);
  if (error) return Failure("find", path_, error);
  return real;
}

Result<std::size_t> FileReader::Read(std::span<std::uint8_t> buffer) {
  TARN_RETURN_IF_FAILED(Injected("read the file", path_));
  for (;;) {
    const ssize_t count = read(fd_, buffer.data(), buffer.size());
    // May be fewer bytes than asked for before the end of the file, so callers read on until they
    // get 0.
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return Failure("read the file", path_, errno);
  }
}

}  // namespace service::disk
