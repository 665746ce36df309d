#include "platform/com_memory.h"

#include <cstdlib>

#include "platform/fault_injection.h"

namespace {

// A test may fail any allocation (platform/fault_injection.h).
bool AllocationFails() {
  int unused = 0;
  return platform::fault::Fails(platform::fault::Layer::kAllocation, &unused);
}

}  // namespace

LPVOID CoTaskMemAlloc(SIZE_T cb) {
  if (AllocationFails()) return nullptr;
  // malloc(0) may answer null; callers take null for out of memory.
  return std::malloc(cb == 0 ? 1 : cb);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (AllocationFails()) return nullptr;
  return std::realloc(pv, cb == 0 ? 1 : cb);
}

void CoTaskMemFree(LPVOID pv) {
  std::free(pv);
}
