// Global memory: the blocks that clipboard and drag-and-drop formats travel in (HGLOBAL).
//
// Every block is movable in the Windows sense: its handle is not its address, GlobalLock
// answers the bytes. Any thread may use any block. Null, and a handle whose block does not
// carry the mark of a live one, is refused with ERROR_INVALID_HANDLE; a freed handle must not
// be passed again.
#pragma once

#include "platform/types.h"

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

inline constexpr UINT GMEM_FIXED = 0x0;
inline constexpr UINT GMEM_MOVEABLE = 0x2;
inline constexpr UINT GMEM_ZEROINIT = 0x40;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of dwBytes bytes (zeroed with GMEM_ZEROINIT); null with ERROR_NOT_ENOUGH_MEMORY when
// memory runs out.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The block's bytes, or null for a bad handle; each lock is matched by one GlobalUnlock.
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while locks remain; FALSE when this was the last (last error NO_ERROR) or the block was
// not locked (ERROR_NOT_LOCKED).
BOOL GlobalUnlock(HGLOBAL hMem);
// The block's size in bytes; 0 for a bad handle.
SIZE_T GlobalSize(HGLOBAL hMem);
// Frees the block: null on success (also for null), the handle back when it is bad.
HGLOBAL GlobalFree(HGLOBAL hMem);

namespace platform {

// A new block holding a copy of `size` bytes at `bytes`; null when memory runs out.
HGLOBAL GlobalCopyOf(const void* bytes, SIZE_T size);

}  // namespace platform
