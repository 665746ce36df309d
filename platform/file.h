// Files opened by handle: CreateFileW and CloseHandle, and DeleteFileW. This platform opens
// existing files and folders to name them in later calls (the reparse-point controls of
// reparse_point.h) and creates empty files; it reads and writes no content through a handle.
#pragma once

#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/types.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// Opens the existing file or folder lpFileName (OPEN_EXISTING) for dwDesiredAccess, or creates
// the file empty (CREATE_ALWAYS: a file there is emptied, and the last error is then
// ERROR_ALREADY_EXISTS, else 0). A folder opens only with FILE_FLAG_BACKUP_SEMANTICS;
// FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point itself rather than what it leads to.
// Access is checked where this platform changes a file: GENERIC_WRITE needs leave to change the
// folder that holds it. Share modes, file attributes (FILE_ATTRIBUTE_TEMPORARY), security
// attributes and the template are not kept. INVALID_HANDLE_VALUE on failure, with the last
// error ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED (also for a folder
// where a file is to be created), or ERROR_NOT_SUPPORTED for any other disposition. A file's
// creation is a step of the file fault layer (fault_injection.h). Close the handle with
// CloseHandle.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// FALSE with ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE hObject);

// Removes the file lpFileName (a link itself, not what it leads to). FALSE with
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, or ERROR_ACCESS_DENIED (also for a folder).
BOOL DeleteFileW(LPCWSTR lpFileName);

namespace platform {

// What a file handle names: the entry `name` of the folder `folder` (descriptors of this
// platform's own), and the object it opened there, which a later change checks is still the
// one at that name.
struct OpenFile {
  ~OpenFile();

  int folder = -1;
  std::string name;
  int object = -1;  // O_PATH, of the link itself with FILE_FLAG_OPEN_REPARSE_POINT
  DWORD access = 0;
  DWORD flags = 0;
};

// The file a handle opened, kept alive while the caller holds it; null for any other handle.
std::shared_ptr<const OpenFile> OpenFileOf(HANDLE handle);

// The Windows error of a failed file-system call's errno: `not_found` for ENOENT (a missing
// file, or a missing folder on the way to one), ERROR_PATH_NOT_FOUND for ENOTDIR and what has
// no nearer meaning, ERROR_ACCESS_DENIED, ERROR_FILENAME_EXCED_RANGE.
DWORD FileErrorOfErrno(int error, DWORD not_found = ERROR_FILE_NOT_FOUND);

}  // namespace platform
