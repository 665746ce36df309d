#include "platform/com_memory.h"

#include <cstdlib>

LPVOID CoTaskMemAlloc(SIZE_T cb) {
  // malloc(0) may answer null; callers take null for out of memory.
  return std::malloc(cb == 0 ? 1 : cb);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  return std::realloc(pv, cb == 0 ? 1 : cb);
}

void CoTaskMemFree(LPVOID pv) {
  std::free(pv);
}
