// Streams: ISequentialStream and IStream with their real IIDs and method order, a stream over
// bytes in memory (SHCreateMemStream) and one over a file (SHCreateStreamOnFileEx).
//
// A stream and its clones share their bytes and each keep their own seek pointer; one may be
// used from several threads. Share modes (STGM_SHARE_*) are accepted and not enforced: the file
// system here has no share locks. CopyTo from one file stream into another leaves the copying to
// the kernel where the file system can, so the bytes never pass through the process.
#pragma once

#include "platform/com.h"
#include "platform/types.h"

// {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
inline constexpr IID IID_ISequentialStream{
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
// {0000000C-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream{
    0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Access, sharing and creation: one value of each group, or'ed.
inline constexpr DWORD STGM_READ = 0x0;
inline constexpr DWORD STGM_WRITE = 0x1;
inline constexpr DWORD STGM_READWRITE = 0x2;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x30;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
inline constexpr DWORD STGM_PRIORITY = 0x40000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x0;
inline constexpr DWORD STGM_CREATE = 0x1000;
inline constexpr DWORD STGM_CONVERT = 0x20000;
inline constexpr DWORD STGM_DIRECT = 0x0;
inline constexpr DWORD STGM_TRANSACTED = 0x10000;
inline constexpr DWORD STGM_NOSCRATCH = 0x100000;
inline constexpr DWORD STGM_NOSNAPSHOT = 0x200000;
inline constexpr DWORD STGM_SIMPLE = 0x8000000;
inline constexpr DWORD STGM_DIRECT_SWMR = 0x400000;
inline constexpr DWORD STGM_DELETEONRELEASE = 0x4000000;

// Seek origins.
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// Commit flags.
inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STGC_OVERWRITE = 1;
inline constexpr DWORD STGC_ONLYIFCURRENT = 2;
inline constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;
inline constexpr DWORD STGC_CONSOLIDATE = 8;

// Lock kinds of LockRegion.
inline constexpr DWORD LOCK_WRITE = 1;
inline constexpr DWORD LOCK_EXCLUSIVE = 2;
inline constexpr DWORD LOCK_ONLYONCE = 4;

// What Stat fills in.
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;
inline constexpr DWORD STATFLAG_NOOPEN = 2;

// The kinds of storage object.
inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STGTY_LOCKBYTES = 3;
inline constexpr DWORD STGTY_PROPERTY = 4;

struct STATSTG {
  LPOLESTR pwcsName;  // from CoTaskMemAlloc, freed by the caller; null with STATFLAG_NONAME
  DWORD type;         // STGTY_
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;  // the STGM_ flags the stream was opened with
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : IUnknown {
  static constexpr const IID& kIid = IID_ISequentialStream;

  // Reads up to cb bytes from the seek pointer and moves it past them; *pcbRead (unless null)
  // says how many. Fewer than cb (0 at the end) is still S_OK; STG_E_ACCESSDENIED for a stream
  // opened for writing only, STG_E_READFAULT when the medium fails.
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  // Writes cb bytes at the seek pointer, growing the stream when it passes the end (a gap left
  // by a seek reads as zeros); *pcbWritten (unless null) says how many. STG_E_ACCESSDENIED for
  // a stream opened for reading, STG_E_MEDIUMFULL when the medium is full.
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
  static constexpr const IID& kIid = IID_IStream;

  // Moves the seek pointer by dlibMove from the origin (STREAM_SEEK_*) and answers the new
  // position in *plibNewPosition unless null. Past the end is allowed; before the start is
  // STG_E_INVALIDFUNCTION and the pointer stays.
  virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
  // Cuts or grows (with zeros) the stream to libNewSize bytes; the seek pointer stays.
  virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
  // Reads up to cb bytes from this stream's seek pointer and writes them at pstm's; both
  // pointers move. The counts (unless null) say how far it got, also on failure.
  virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                         ULARGE_INTEGER* pcbWritten) = 0;
  // Makes what was written lasting; see SHCreateStreamOnFileEx for a created file.
  virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
  // Discards what was written since the last Commit where the stream can; S_OK otherwise.
  virtual HRESULT Revert() = 0;
  // Region locks are not supported: STG_E_INVALIDFUNCTION.
  virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  // Describes the stream (STATFLAG_*); zeroes *pstatstg first.
  virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  // A new stream over the same bytes with its own seek pointer, starting where this one is.
  virtual HRESULT Clone(IStream** ppstm) = 0;
};

// A read-write stream holding a copy of cbInit bytes at pInit (none when pInit is null), its
// seek pointer at the start; null when memory runs out. The caller releases it.
IStream* SHCreateMemStream(const BYTE* pInit, UINT cbInit);

// A stream over the file pszFile (a Windows path). grfMode's access is STGM_READ, STGM_WRITE
// or STGM_READWRITE; a read-only stream never writes to the file. What happens with the file:
//   STGM_CREATE            a new file, replacing one that exists
//   STGM_FAILIFTHERE with fCreate TRUE    a new file; HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)
//                                         when one exists
//   STGM_FAILIFTHERE with fCreate FALSE   the existing file, written in place; not found is
//                                         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) (or
//                                         ERROR_PATH_NOT_FOUND without its folder)
// A new file is written under a temporary name in its folder and put under its own name by
// Commit (which reports when it cannot be, for example because a file of that name appeared
// meanwhile under STGM_FAILIFTHERE) or by the final Release, so that no half-written file ever
// appears under the final name; Revert before that removes it and ends the stream
// (STG_E_REVERTED). dwAttributes' FILE_ATTRIBUTE_READONLY makes a new file read-only.
// STGM_CREATE or fCreate without write access, STGM_TRANSACTED, STGM_CONVERT and
// STGM_DELETEONRELEASE are STG_E_INVALIDFLAG; pstmTemplate must be null (E_INVALIDARG).
// E_ACCESSDENIED where the file system refuses, also for a folder.
HRESULT SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode, DWORD dwAttributes, BOOL fCreate,
                               IStream* pstmTemplate, IStream** ppstm);
