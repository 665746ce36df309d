// Files opened by handle: CreateFileW and CloseHandle. This platform opens existing files and
// folders to name them in later calls (the reparse-point controls of reparse_point.h); it reads
// and writes no content through a handle.
#pragma once

#include <memory>
#include <string>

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

// Opens the existing file or folder lpFileName (OPEN_EXISTING) for dwDesiredAccess. A folder
// opens only with FILE_FLAG_BACKUP_SEMANTICS; FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point
// itself rather than what it leads to. Access is checked where this platform changes a file:
// GENERIC_WRITE needs leave to change the folder that holds it. Share modes, security
// attributes and the template are not kept. INVALID_HANDLE_VALUE on failure, with the last
// error ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, or ERROR_NOT_SUPPORTED
// for any other disposition. Close the handle with CloseHandle.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);

// FALSE with ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE hObject);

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

}  // namespace platform
