#include "platform/idlist.h"

#include <cstring>

namespace {

constexpr size_t kTerminatorSize = sizeof(USHORT);

const BYTE* Bytes(PCUIDLIST_RELATIVE pidl) {
  return reinterpret_cast<const BYTE*>(pidl);
}

// Bytes of the IDs without the terminator.
size_t ContentSize(PCUIDLIST_RELATIVE pidl) {
  size_t size = 0;
  for (; pidl->mkid.cb != 0; pidl = ILNext(pidl)) size += pidl->mkid.cb;
  return size;
}

// A new list of `size` content bytes from `bytes`, then the terminator.
PIDLIST_RELATIVE NewList(const BYTE* bytes, size_t size) {
  auto* list = static_cast<BYTE*>(CoTaskMemAlloc(size + kTerminatorSize));
  if (list == nullptr) return nullptr;
  if (size != 0) std::memcpy(list, bytes, size);
  std::memset(list + size, 0, kTerminatorSize);
  return reinterpret_cast<PIDLIST_RELATIVE>(list);
}

}  // namespace

UINT ILGetSize(PCUIDLIST_RELATIVE pidl) {
  if (pidl == nullptr) return 0;
  return static_cast<UINT>(ContentSize(pidl) + kTerminatorSize);
}

PUIDLIST_RELATIVE ILNext(PCUIDLIST_RELATIVE pidl) {
  if (ILIsEmpty(pidl)) return nullptr;
  return reinterpret_cast<PUIDLIST_RELATIVE>(const_cast<BYTE*>(Bytes(pidl)) + pidl->mkid.cb);
}

BOOL ILIsEmpty(PCUIDLIST_RELATIVE pidl) {
  return pidl == nullptr || pidl->mkid.cb == 0;
}

PIDLIST_RELATIVE ILClone(PCUIDLIST_RELATIVE pidl) {
  if (pidl == nullptr) return nullptr;
  return NewList(Bytes(pidl), ContentSize(pidl));
}

PITEMID_CHILD ILCloneFirst(PCUIDLIST_RELATIVE pidl) {
  if (pidl == nullptr) return nullptr;
  return NewList(Bytes(pidl), pidl->mkid.cb);
}

PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE pidl1, PCUIDLIST_RELATIVE pidl2) {
  if (pidl1 == nullptr) return ILClone(pidl2);
  if (pidl2 == nullptr) return ILClone(pidl1);
  size_t size1 = ContentSize(pidl1);
  size_t size2 = ContentSize(pidl2);
  auto* list = static_cast<BYTE*>(CoTaskMemAlloc(size1 + size2 + kTerminatorSize));
  if (list == nullptr) return nullptr;
  std::memcpy(list, pidl1, size1);
  std::memcpy(list + size1, pidl2, size2 + kTerminatorSize);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(list);
}

PIDLIST_RELATIVE ILAppendID(PIDLIST_RELATIVE pidl, LPCSHITEMID pmkid, BOOL fAppend) {
  if (pmkid == nullptr) return nullptr;
  size_t existing = pidl != nullptr ? ContentSize(pidl) : 0;
  size_t added = pmkid->cb;
  auto* list = static_cast<BYTE*>(CoTaskMemRealloc(pidl, existing + added + kTerminatorSize));
  if (list == nullptr) return nullptr;
  if (!fAppend) std::memmove(list + added, list, existing);
  std::memcpy(fAppend ? list + existing : list, pmkid, added);
  std::memset(list + existing + added, 0, kTerminatorSize);
  return reinterpret_cast<PIDLIST_RELATIVE>(list);
}

PUITEMID_CHILD ILFindLastID(PCUIDLIST_RELATIVE pidl) {
  if (pidl == nullptr) return nullptr;
  PCUIDLIST_RELATIVE last = pidl;
  for (PCUIDLIST_RELATIVE next = ILNext(pidl); !ILIsEmpty(next); next = ILNext(next)) last = next;
  return const_cast<PUITEMID_CHILD>(last);
}

BOOL ILRemoveLastID(PUIDLIST_RELATIVE pidl) {
  if (ILIsEmpty(pidl)) return FALSE;
  ILFindLastID(pidl)->mkid.cb = 0;
  return TRUE;
}

BOOL ILIsEqual(PCIDLIST_ABSOLUTE pidl1, PCIDLIST_ABSOLUTE pidl2) {
  if (pidl1 == nullptr || pidl2 == nullptr) return FALSE;
  UINT size = ILGetSize(pidl1);
  return size == ILGetSize(pidl2) && std::memcmp(pidl1, pidl2, size) == 0;
}

void ILFree(PIDLIST_RELATIVE pidl) {
  CoTaskMemFree(pidl);
}

namespace platform {

std::optional<size_t> IdListSize(const void* bytes, size_t available) {
  if (bytes == nullptr) return std::nullopt;
  const auto* data = static_cast<const BYTE*>(bytes);
  size_t offset = 0;
  while (available - offset >= kTerminatorSize) {
    size_t cb = data[offset] | data[offset + 1] << 8;
    if (cb == 0) return offset + kTerminatorSize;
    if (cb < kTerminatorSize || cb > available - offset) return std::nullopt;
    offset += cb;
  }
  return std::nullopt;
}

}  // namespace platform
