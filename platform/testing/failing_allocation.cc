// The replaced allocation functions: malloc and free underneath, and one countdown per thread.
#include "platform/testing/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace platform::testing {
namespace {

// The allocation that brings this from 1 to 0 fails, and 0 then means disarmed, so one arming
// fails at most one allocation.
thread_local std::size_t allocations_left = 0;  // 0: nothing is armed
// Kept apart because a countdown of 0 cannot tell a failure that came from nothing being armed.
thread_local bool failed_allocation = false;

// Whether this allocation is the one to fail.
bool Fails() {
  // Armed with 2, the first call leaves 1 and passes, the second reaches 0 and fails, and the
  // third finds 0. Testing for 0 first keeps the unsigned count from wrapping.
  if (allocations_left == 0 || --allocations_left != 0) return false;
  failed_allocation = true;
  return true;
}

void* Allocate(std::size_t size, std::size_t alignment) {
  if (Fails()) return nullptr;
  // malloc(0) may return null, which would look like a failed allocation.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  // Rounds the size up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 become
  // 128. An alignment of 0, from the plain forms, never reaches this division.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* memory = Allocate(size, alignment);
  if (!memory) throw std::bad_alloc();
  return memory;
}

}  // namespace

// The state belongs to the thread, not the object, so a second object on the same thread would
// restart the first one's countdown.
FailingAllocation::FailingAllocation(std::size_t nth) {
  allocations_left = nth;
  failed_allocation = false;
}

FailingAllocation::~FailingAllocation() {
  // Disarms a countdown that was not used up, so later allocations are not hit.
  allocations_left = 0;
}

bool FailingAllocation::failed() const {
  return failed_allocation;
}

}  // namespace platform::testing

using platform::testing::Allocate;
using platform::testing::AllocateOrThrow;

void* operator new(std::size_t size) {
  return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}

// Memory from malloc and aligned_alloc alike goes back through free, so every form of delete can
// ignore size and alignment.
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
