#include "platform/reparse_point.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/path.h"

namespace {

using platform::OpenFile;

constexpr size_t kMountPointFixedSize =
    offsetof(REPARSE_DATA_BUFFER, MountPointReparseBuffer) +
    offsetof(decltype(REPARSE_DATA_BUFFER::MountPointReparseBuffer), PathBuffer);
static_assert(kMountPointFixedSize == 16);

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

DWORD ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
    case EEXIST:
      return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
    case ENOSYS:
      return ERROR_NOT_SUPPORTED;  // no exchange of names on this file system
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// The POSIX target of a mount point's data, checked against the buffer's own size; nullopt for
// lengths that do not fit or a substitute name that is not a path of this platform in NT form.
std::optional<std::string> MountPointTarget(const BYTE* buffer, DWORD size) {
  REPARSE_DATA_BUFFER header;
  std::memcpy(&header, buffer, kMountPointFixedSize);
  const auto& names = header.MountPointReparseBuffer;
  const size_t names_size = size - kMountPointFixedSize;
  if (header.ReparseDataLength + REPARSE_DATA_BUFFER_HEADER_SIZE != size ||
      names.SubstituteNameOffset + size_t{names.SubstituteNameLength} > names_size ||
      names.PrintNameOffset + size_t{names.PrintNameLength} > names_size ||
      names.SubstituteNameOffset % 2 != 0 || names.SubstituteNameLength % 2 != 0)
    return std::nullopt;
  std::u16string substitute(names.SubstituteNameLength / 2, u'\0');
  std::memcpy(substitute.data(), buffer + kMountPointFixedSize + names.SubstituteNameOffset,
              names.SubstituteNameLength);
  constexpr std::u16string_view kNtPrefix = u"\\??\\";
  if (substitute.substr(0, kNtPrefix.size()) != kNtPrefix) return std::nullopt;
  std::optional<std::string> target =
      platform::WindowsToPosixPath(substitute.substr(kNtPrefix.size()));
  if (!target || target->empty() || target->front() != '/' ||
      target->find('\0') != std::string::npos)
    return std::nullopt;
  return target;
}

// Whether the handle's object is still the entry at its name, with that entry's status.
bool StillAtItsName(const OpenFile& file, struct stat& status) {
  struct stat opened {};
  return fstat(file.object, &opened) == 0 &&
         fstatat(file.folder, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == status.st_dev && opened.st_ino == status.st_ino;
}

bool IsEmptyFolder(const OpenFile& file, DWORD& error) {
  const int descriptor =
      openat(file.folder, file.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* folder = descriptor >= 0 ? fdopendir(descriptor) : nullptr;
  if (folder == nullptr) {
    error = ErrorOfErrno(errno);
    if (descriptor >= 0) close(descriptor);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(folder);
  if (!empty) error = ERROR_DIR_NOT_EMPTY;
  return empty;
}

// A name in the handle's folder that nothing else uses, whatever the length of the file's own:
// where the new entry is made before it takes the place of the old one.
std::string SpareName() {
  static std::atomic<unsigned> counter{0};
  return ".reparse-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Puts the entry made at `spare` in the place of `file`'s, in one step; the old entry is then
// at `spare`.
bool Exchange(const OpenFile& file, const std::string& spare) {
  return renameat2(file.folder, spare.c_str(), file.folder, file.name.c_str(), RENAME_EXCHANGE) ==
         0;
}

BOOL SetMountPoint(const OpenFile& file, const BYTE* buffer, DWORD size) {
  REPARSE_DATA_BUFFER header;
  std::memcpy(&header, buffer, REPARSE_DATA_BUFFER_HEADER_SIZE);
  if (header.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT) return Fail(ERROR_NOT_SUPPORTED);
  if (size < kMountPointFixedSize || size > MAXIMUM_REPARSE_DATA_BUFFER_SIZE)
    return Fail(ERROR_INVALID_REPARSE_DATA);
  const std::optional<std::string> target = MountPointTarget(buffer, size);
  if (!target) return Fail(ERROR_INVALID_REPARSE_DATA);

  struct stat status {};
  if (!StillAtItsName(file, status)) return Fail(ERROR_FILE_NOT_FOUND);
  const bool mount_point = S_ISLNK(status.st_mode);
  DWORD error = 0;
  if (!mount_point && !S_ISDIR(status.st_mode)) return Fail(ERROR_DIRECTORY);
  if (!mount_point && !IsEmptyFolder(file, error)) return Fail(error);

  const std::string spare = SpareName();
  if (symlinkat(target->c_str(), file.folder, spare.c_str()) != 0) return Fail(ErrorOfErrno(errno));
  if (mount_point) {
    // A link replaces a link whole.
    if (renameat(file.folder, spare.c_str(), file.folder, file.name.c_str()) == 0) return TRUE;
    error = ErrorOfErrno(errno);
  } else if (!Exchange(file, spare)) {
    error = ErrorOfErrno(errno);
  } else if (unlinkat(file.folder, spare.c_str(), AT_REMOVEDIR) == 0) {
    return TRUE;
  } else {
    // Something came into the folder meanwhile: it goes back as it was.
    error = ErrorOfErrno(errno);
    Exchange(file, spare);
  }
  unlinkat(file.folder, spare.c_str(), 0);
  return Fail(error);
}

BOOL DeleteMountPoint(const OpenFile& file, const BYTE* buffer, DWORD size) {
  if (size != REPARSE_DATA_BUFFER_HEADER_SIZE && size != REPARSE_GUID_DATA_BUFFER_HEADER_SIZE)
    return Fail(ERROR_INVALID_PARAMETER);
  REPARSE_DATA_BUFFER header;
  std::memcpy(&header, buffer, REPARSE_DATA_BUFFER_HEADER_SIZE);
  if (header.ReparseDataLength != 0) return Fail(ERROR_INVALID_REPARSE_DATA);
  struct stat status {};
  if (!StillAtItsName(file, status)) return Fail(ERROR_FILE_NOT_FOUND);
  if (!S_ISLNK(status.st_mode)) return Fail(ERROR_NOT_A_REPARSE_POINT);
  if (header.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT) return Fail(ERROR_REPARSE_TAG_MISMATCH);

  const std::string spare = SpareName();
  if (mkdirat(file.folder, spare.c_str(), 0777) != 0) return Fail(ErrorOfErrno(errno));
  if (!Exchange(file, spare)) {
    const DWORD error = ErrorOfErrno(errno);
    unlinkat(file.folder, spare.c_str(), AT_REMOVEDIR);
    return Fail(error);
  }
  unlinkat(file.folder, spare.c_str(), 0);  // the link, now at the spare name
  return TRUE;
}

}  // namespace

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID, DWORD, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) {
  if (lpBytesReturned != nullptr) *lpBytesReturned = 0;
  const std::shared_ptr<const OpenFile> file = platform::OpenFileOf(hDevice);
  if (file == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (lpOverlapped != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwIoControlCode != FSCTL_SET_REPARSE_POINT && dwIoControlCode != FSCTL_DELETE_REPARSE_POINT)
    return Fail(ERROR_INVALID_FUNCTION);
  if (lpInBuffer == nullptr || nInBufferSize < REPARSE_DATA_BUFFER_HEADER_SIZE)
    return Fail(ERROR_INVALID_PARAMETER);
  if (!(file->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
  const auto* buffer = static_cast<const BYTE*>(lpInBuffer);
  return dwIoControlCode == FSCTL_SET_REPARSE_POINT
             ? SetMountPoint(*file, buffer, nInBufferSize)
             : DeleteMountPoint(*file, buffer, nInBufferSize);
}
