// Reparse points through DeviceIoControl on a file handle (file.h): setting and deleting a
// mount point, the one kind of reparse point this platform has. A mount point makes an empty
// folder lead to another: here the folder is replaced by a symbolic link to the target in one
// step, and a deleted mount point leaves an empty folder in its place again. Every symbolic
// link counts as a mount point, and GetFileAttributesW reports it as a reparse point.
#pragma once

#include "platform/file.h"
#include "platform/guid.h"
#include "platform/types.h"

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;
using LPDWORD = DWORD*;

inline constexpr DWORD FSCTL_SET_REPARSE_POINT = 0x000900A4;
inline constexpr DWORD FSCTL_DELETE_REPARSE_POINT = 0x000900AC;

inline constexpr DWORD IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003;
inline constexpr DWORD MAXIMUM_REPARSE_DATA_BUFFER_SIZE = 16 * 1024;

// A reparse point of one of the system's own tags: the 8-byte header, then the tag's data.
struct REPARSE_DATA_BUFFER {
  ULONG ReparseTag;
  USHORT ReparseDataLength;  // bytes after the header
  USHORT Reserved;
  union {
    // Offsets and lengths in bytes into PathBuffer; the names need no terminator.
    struct {
      USHORT SubstituteNameOffset;
      USHORT SubstituteNameLength;
      USHORT PrintNameOffset;
      USHORT PrintNameLength;
      WCHAR PathBuffer[1];
    } MountPointReparseBuffer;
    struct {
      BYTE DataBuffer[1];
    } GenericReparseBuffer;
  };
};
inline constexpr DWORD REPARSE_DATA_BUFFER_HEADER_SIZE = 8;

// The header of a reparse point of any tag, which names its owner by GUID.
struct REPARSE_GUID_DATA_BUFFER {
  DWORD ReparseTag;
  WORD ReparseDataLength;
  WORD Reserved;
  GUID ReparseGuid;
  struct {
    BYTE DataBuffer[1];
  } GenericReparseBuffer;
};
inline constexpr DWORD REPARSE_GUID_DATA_BUFFER_HEADER_SIZE = 24;

// A control of the file hDevice (from CreateFileW), synchronous: lpOverlapped must be null.
// *lpBytesReturned, unless null, becomes 0: neither control answers data.
//   FSCTL_SET_REPARSE_POINT     lpInBuffer a REPARSE_DATA_BUFFER of the mount-point tag, its
//                               size ReparseDataLength + 8 and at most 16 KiB, whose
//                               substitute name is the target in NT form ("\??\Z:\dir"). The
//                               file must be an empty folder or a mount point (whose target
//                               then changes), its handle open for GENERIC_WRITE.
//   FSCTL_DELETE_REPARSE_POINT  lpInBuffer the header of the mount point's tag with no data
//                               (8 or 24 bytes); the file must be a mount point.
// FALSE on failure, with the last error ERROR_INVALID_HANDLE, ERROR_INVALID_FUNCTION (another
// control), ERROR_INVALID_PARAMETER (a buffer missing or of a wrong size), ERROR_ACCESS_DENIED,
// ERROR_INVALID_REPARSE_DATA (lengths that do not fit, a target with no place on this
// platform), ERROR_NOT_SUPPORTED (another tag; a file system that cannot swap a folder for a
// link in one step), ERROR_DIRECTORY (not a folder), ERROR_DIR_NOT_EMPTY,
// ERROR_NOT_A_REPARSE_POINT, ERROR_REPARSE_TAG_MISMATCH, or ERROR_FILE_NOT_FOUND when the
// handle's file is no longer at its name.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped);
