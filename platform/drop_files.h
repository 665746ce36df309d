// Dropped file lists (CF_HDROP): a DROPFILES header in an HGLOBAL block, then the paths, each
// ended by a NUL, and one more NUL after the last.
//
// A block that comes from another program is untrusted: DragQueryFileW reads nothing outside
// it, counts a path that runs to the block's end without its NUL as ending there, and treats an
// offset past the header's end or the block's as a list without paths.
#pragma once

#include <string>
#include <vector>

#include "platform/global_memory.h"
#include "platform/types.h"

using HDROP = HGLOBAL;

struct DROPFILES {
  DWORD pFiles;  // offset of the first path from the start of the block
  POINT pt;      // the drop point
  BOOL fNC;      // pt is in the non-client area
  BOOL fWide;    // the paths are UTF-16 (else the ANSI code page)
};
static_assert(sizeof(DROPFILES) == 20);

// With iFile 0xFFFFFFFF the number of paths; with lpszFile null the length of path iFile
// without its NUL; otherwise copies path iFile into lpszFile, cut to cch - 1 characters and
// terminated, and answers the characters copied. 0 for an index past the end or a bad block.
UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);

// Frees a list received by a drop.
void DragFinish(HDROP hDrop);

namespace platform {

// Every path of the list, each whole, in one pass (DragQueryFileW walks the list from its start
// at every call); none for a bad block.
std::vector<std::u16string> DropFilePaths(HDROP drop);

// A new block listing `paths` as wide text; null when memory runs out.
HDROP CreateDropFiles(const std::vector<std::u16string>& paths);

}  // namespace platform
