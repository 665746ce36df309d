// Item ID lists in the shell's byte layout: a sequence of SHITEMIDs, each a 16-bit
// little-endian cb (counting its own two bytes) followed by cb - 2 bytes of the owner's data,
// ended by a cb of 0. The desktop is the empty list (just the terminator).
//
// The structures below are overlays: cast from bytes with reinterpret_cast; they have no
// alignment. Every list these functions answer comes from CoTaskMemAlloc and is freed with
// CoTaskMemFree (or ILFree); std::unique_ptr<ITEMIDLIST> does that by itself.
#pragma once

#include <bit>
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/com_memory.h"
#include "platform/types.h"

#pragma pack(push, 1)
struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
#pragma pack(pop)

static_assert(sizeof(SHITEMID) == 3 && alignof(ITEMIDLIST) == 1);
static_assert(std::endian::native == std::endian::little, "cb is read in place");

using LPSHITEMID = SHITEMID*;
using LPCSHITEMID = const SHITEMID*;

// The shell's names for the roles of a list; all of them are the same type here.
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PUIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCUIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PIDLIST_RELATIVE = ITEMIDLIST*;
using PCIDLIST_RELATIVE = const ITEMIDLIST*;
using PUIDLIST_RELATIVE = ITEMIDLIST*;
using PCUIDLIST_RELATIVE = const ITEMIDLIST*;
using PITEMID_CHILD = ITEMIDLIST*;
using PCITEMID_CHILD = const ITEMIDLIST*;
using PUITEMID_CHILD = ITEMIDLIST*;
using PCUITEMID_CHILD = const ITEMIDLIST*;
using PCUITEMID_CHILD_ARRAY = const PCUITEMID_CHILD*;
using PCUIDLIST_RELATIVE_ARRAY = const PCUIDLIST_RELATIVE*;
using PCIDLIST_ABSOLUTE_ARRAY = const PCIDLIST_ABSOLUTE*;

// Owned lists free through the task allocator, never with delete.
template <>
struct std::default_delete<ITEMIDLIST> {
  void operator()(ITEMIDLIST* pidl) const noexcept { CoTaskMemFree(pidl); }
};
template <>
struct std::default_delete<const ITEMIDLIST> {
  void operator()(const ITEMIDLIST* pidl) const noexcept {
    CoTaskMemFree(const_cast<ITEMIDLIST*>(pidl));
  }
};

// The functions below trust their input to be a well-formed list; check bytes from outside
// with platform::IdListSize first.

// Bytes of the whole list including the 2-byte terminator; 0 for null.
UINT ILGetSize(PCUIDLIST_RELATIVE pidl);

// The ID after the first one (possibly the terminator); null for null or the empty list.
PUIDLIST_RELATIVE ILNext(PCUIDLIST_RELATIVE pidl);

// TRUE for null and for the empty list.
BOOL ILIsEmpty(PCUIDLIST_RELATIVE pidl);

// A copy of the whole list; null for null or when memory runs out.
PIDLIST_RELATIVE ILClone(PCUIDLIST_RELATIVE pidl);

// A one-ID list holding a copy of the first ID (the empty list for the empty list); null for
// null or when memory runs out.
PITEMID_CHILD ILCloneFirst(PCUIDLIST_RELATIVE pidl);

// A new list of pidl1's IDs followed by pidl2's. Either may be null, which counts as empty;
// both null answers null, as does running out of memory.
PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE pidl1, PCUIDLIST_RELATIVE pidl2);

// Adds a copy of the ID at pmkid at the end of the list (fAppend TRUE) or at its front, moving
// the list's block as realloc does: answers the new list, after which pidl must no longer be
// used, or null when memory runs out or pmkid is null, pidl then unchanged. A null pidl counts
// as the empty list.
PIDLIST_RELATIVE ILAppendID(PIDLIST_RELATIVE pidl, LPCSHITEMID pmkid, BOOL fAppend);

// The last ID of the list (the terminator itself for the empty list); null for null.
PUITEMID_CHILD ILFindLastID(PCUIDLIST_RELATIVE pidl);

// Cuts the last ID off in place (the block is not shrunk); FALSE for null or the empty list.
BOOL ILRemoveLastID(PUIDLIST_RELATIVE pidl);

// TRUE when both lists hold the same bytes; FALSE when either is null.
BOOL ILIsEqual(PCIDLIST_ABSOLUTE pidl1, PCIDLIST_ABSOLUTE pidl2);

// CoTaskMemFree for ID lists.
void ILFree(PIDLIST_RELATIVE pidl);

namespace platform {

// The size in bytes, terminator included, of the list at `bytes` when the whole list and its
// terminator lie within `available` bytes and every cb is at least 2; nullopt otherwise. Safe
// on bytes from outside the process.
std::optional<size_t> IdListSize(const void* bytes, size_t available);

}  // namespace platform
