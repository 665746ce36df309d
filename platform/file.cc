#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/path.h"

namespace {

// Open files by handle. Handle values count up from 0x100 in fours, as Windows numbers its
// own, and are never used twice in a process.
std::mutex table_mutex;
std::map<std::uintptr_t, std::shared_ptr<const platform::OpenFile>> open_files;
std::uintptr_t next_handle = 0x100;

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// Creates `name` in `folder` empty, or empties the file there; errno on failure.
bool CreateEmptyFile(int folder, const std::string& name) {
  if (int error = 0; platform::fault::Fails(platform::fault::Layer::kFile, &error)) {
    errno = error;
    return false;
  }
  constexpr int kCreate = O_WRONLY | O_CREAT | O_CLOEXEC;
  int created = openat(folder, name.c_str(), kCreate | O_EXCL, 0666);
  DWORD error = ERROR_SUCCESS;
  if (created < 0 && errno == EEXIST) {
    created = openat(folder, name.c_str(), kCreate | O_TRUNC, 0666);
    error = ERROR_ALREADY_EXISTS;
  }
  if (created < 0) return false;
  close(created);
  SetLastError(error);
  return true;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != CREATE_ALWAYS)
    return Fail(ERROR_NOT_SUPPORTED);
  std::optional<std::string> posix =
      lpFileName != nullptr ? platform::WindowsToPosixPath(lpFileName) : std::nullopt;
  if (!posix || posix->empty()) return Fail(ERROR_PATH_NOT_FOUND);
  std::string path = std::move(*posix);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  std::string folder_path = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) name.push_back('.');  // the root

  auto file = std::make_shared<platform::OpenFile>();
  file->folder = open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (file->folder < 0) return Fail(platform::FileErrorOfErrno(errno, ERROR_PATH_NOT_FOUND));
  if (dwCreationDisposition == CREATE_ALWAYS && !CreateEmptyFile(file->folder, name))
    return Fail(platform::FileErrorOfErrno(errno, ERROR_PATH_NOT_FOUND));
  const bool reparse_point = (dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
  file->object =
      openat(file->folder, name.c_str(), O_PATH | O_CLOEXEC | (reparse_point ? O_NOFOLLOW : 0));
  if (file->object < 0) return Fail(platform::FileErrorOfErrno(errno, ERROR_FILE_NOT_FOUND));
  struct stat status {};
  if (fstat(file->object, &status) != 0)
    return Fail(platform::FileErrorOfErrno(errno, ERROR_FILE_NOT_FOUND));
  if (S_ISDIR(status.st_mode) && !(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS))
    return Fail(ERROR_ACCESS_DENIED);
  if ((dwDesiredAccess & GENERIC_WRITE) && faccessat(file->folder, ".", W_OK, AT_EACCESS) != 0)
    return Fail(ERROR_ACCESS_DENIED);
  file->name = std::move(name);
  file->access = dwDesiredAccess;
  file->flags = dwFlagsAndAttributes;

  std::lock_guard lock(table_mutex);
  const std::uintptr_t handle = next_handle;
  next_handle += 4;
  open_files.emplace(handle, std::move(file));
  return reinterpret_cast<HANDLE>(handle);
}

BOOL CloseHandle(HANDLE hObject) {
  std::shared_ptr<const platform::OpenFile> file;  // closed outside the lock
  std::lock_guard lock(table_mutex);
  auto found = open_files.find(reinterpret_cast<std::uintptr_t>(hObject));
  if (found == open_files.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  file = std::move(found->second);
  open_files.erase(found);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  std::optional<std::string> posix =
      lpFileName != nullptr ? platform::WindowsToPosixPath(lpFileName) : std::nullopt;
  if (!posix || posix->empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (unlink(posix->c_str()) != 0) {
    SetLastError(platform::FileErrorOfErrno(errno, ERROR_FILE_NOT_FOUND));
    return FALSE;
  }
  return TRUE;
}

namespace platform {

OpenFile::~OpenFile() {
  if (object >= 0) close(object);
  if (folder >= 0) close(folder);
}

std::shared_ptr<const OpenFile> OpenFileOf(HANDLE handle) {
  std::lock_guard lock(table_mutex);
  auto found = open_files.find(reinterpret_cast<std::uintptr_t>(handle));
  return found == open_files.end() ? nullptr : found->second;
}

DWORD FileErrorOfErrno(int error, DWORD not_found) {
  switch (error) {
    case ENOENT:
      return not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_PATH_NOT_FOUND;
  }
}

}  // namespace platform
