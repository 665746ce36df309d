// The task allocator: the one heap that shell and COM callers share, so a block allocated by
// one module may be freed by another.
#pragma once

#include "platform/types.h"

// Answers a block of at least `cb` bytes (a valid, freeable block even for 0), or null when
// memory runs out. Free it with CoTaskMemFree.
LPVOID CoTaskMemAlloc(SIZE_T cb);

// Resizes `pv` (null allocates) keeping its contents; answers the new block, or null when memory
// runs out, in which case `pv` is left valid and unchanged.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);

// Frees a block from CoTaskMemAlloc or CoTaskMemRealloc; null is ignored.
void CoTaskMemFree(LPVOID pv);
