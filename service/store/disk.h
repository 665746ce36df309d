// The file-system steps the workspace store is built from, each answering a Status whose
// message names the path and the system's reason. Only folders and regular files take part, and
// links that lead to one where a step says so; devices and the like never do.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "service/store/item.h"
#include "service/store/status.h"

namespace service::disk {

struct Entry {
  std::string name;  // as on disk (bytes, normally UTF-8)
  ItemKind kind = ItemKind::kFile;
  std::uint64_t size = 0;  // 0 for folders
  std::chrono::system_clock::time_point modified;
  uid_t owner = 0;
  // A symbolic link: the fields above but the name describe where it leads.
  bool link = false;
};

// The folders and regular files directly inside `folder`, and the links that lead to one, in no
// particular order. The names of the other entries (special files, links that lead nowhere or
// round in a circle of links) go to `left_out` when it is given.
Result<std::vector<Entry>> ReadFolder(const std::filesystem::path& folder,
                                      std::vector<std::string>* left_out = nullptr);
// The names of everything directly inside `folder`, of any type: what a new name must avoid.
Result<std::vector<std::string>> ReadNames(const std::filesystem::path& folder);
// The entry at `path` itself (a link is not followed); nullopt when nothing is there or it is
// neither a folder nor a regular file.
Result<std::optional<Entry>> Stat(const std::filesystem::path& path);
// The same, but a link at `path` is followed: nullopt when it leads to nothing of the two.
Result<std::optional<Entry>> StatFollowingLinks(const std::filesystem::path& path);
// `path` absolute, with every link followed; nullopt when it leads nowhere.
Result<std::optional<std::filesystem::path>> RealPath(const std::filesystem::path& path);

Status MakeFolder(const std::filesystem::path& path);
// Renames without replacing: kAlreadyExists when `to` exists, unless it is `from` itself under
// another case on a file system that ignores case.
Status Rename(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file or a whole folder tree.
Status RemoveTree(const std::filesystem::path& path);
// Copies a file or a folder tree to `to`, which must not exist, keeping modification times.
Status CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);
// Writes `content` to a new file at `path` and flushes it to the disk.
Status WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> content);
// Makes `link` a second name of the existing file `target`.
Status HardLink(const std::filesystem::path& target, const std::filesystem::path& link);

// The login name of the user `uid`, or its number as text when the system knows no name.
std::u16string UserName(uid_t uid);

// A file opened for reading; closes it when destroyed.
class FileReader {
 public:
  // Follows links: the caller has checked where `path` leads.
  static Result<FileReader> Open(const std::filesystem::path& path);
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&&) = delete;
  ~FileReader();

  // Reads up to `buffer.size()` bytes; 0 at the end of the file.
  Result<std::size_t> Read(std::span<std::uint8_t> buffer);

  // Where the opened file is, whatever links the path went through.
  Result<std::filesystem::path> RealPath() const;

 private:
  FileReader(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::filesystem::path path_;
};

}  // namespace service::disk
