// Blocks of global memory: a header with a mark, the size and the lock count, then the bytes.
#include "platform/global_memory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/errors.h"

namespace {

constexpr std::uint64_t kLiveMark = 0x54'41'52'4E'47'4C'42'4Cu;
constexpr std::uint64_t kFreedMark = 0;

struct Block {
  std::uint64_t mark;
  SIZE_T size;
  std::atomic<int> locks;

  // The bytes follow the header, aligned for any type.
  BYTE* bytes() { return reinterpret_cast<BYTE*>(this) + kHeader; }
  static constexpr SIZE_T kHeader = 32;
};
static_assert(sizeof(Block) <= Block::kHeader && Block::kHeader % alignof(std::max_align_t) == 0);

// The block behind a handle, or null (with the last error set) for a bad one.
Block* Live(HGLOBAL handle) {
  auto* block = reinterpret_cast<Block*>(handle);
  if (block == nullptr || block->mark != kLiveMark) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return block;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if (dwBytes > SIZE_MAX - Block::kHeader) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* memory = (uFlags & GMEM_ZEROINIT) != 0 ? std::calloc(1, Block::kHeader + dwBytes)
                                               : std::malloc(Block::kHeader + dwBytes);
  if (memory == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* block = new (memory) Block{kLiveMark, dwBytes, {0}};
  return reinterpret_cast<HGLOBAL>(block);
}

LPVOID GlobalLock(HGLOBAL hMem) {
  Block* block = Live(hMem);
  if (block == nullptr) return nullptr;
  ++block->locks;
  return block->bytes();
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  Block* block = Live(hMem);
  if (block == nullptr) return FALSE;
  int expected = block->locks.load();
  do {
    if (expected == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
  } while (!block->locks.compare_exchange_weak(expected, expected - 1));
  if (expected > 1) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  Block* block = Live(hMem);
  return block != nullptr ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (hMem == nullptr) return nullptr;
  Block* block = Live(hMem);
  if (block == nullptr) return hMem;
  block->mark = kFreedMark;
  block->~Block();
  std::free(block);
  return nullptr;
}

namespace platform {

HGLOBAL GlobalCopyOf(const void* bytes, SIZE_T size) {
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (copy == nullptr) return nullptr;
  if (size > 0) std::memcpy(GlobalLock(copy), bytes, size);
  GlobalUnlock(copy);
  return copy;
}

}  // namespace platform
