// Icons of the graphics interface: a colour bitmap (32-bit, straight alpha, which makes the
// mask) behind an HICON the caller destroys.
#pragma once

#include "platform/bitmap.h"
#include "platform/types.h"

struct ICONINFO {
  BOOL fIcon;  // TRUE: an icon, FALSE: a cursor
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
using PICONINFO = ICONINFO*;

// A new icon holding a copy of piconinfo's colour bitmap, a 32-bit DIB section whose alpha
// makes the mask (the caller keeps and deletes its own bitmaps; hbmMask is not read). Null
// with ERROR_INVALID_PARAMETER for any other bitmap, ERROR_NOT_ENOUGH_MEMORY when memory runs
// out.
HICON CreateIconIndirect(PICONINFO piconinfo);

// A new copy of the icon's colour bitmap in piconinfo->hbmColor, a top-down 32-bit DIB section
// the caller deletes (DeleteObject); hbmMask is null, the alpha being the mask. FALSE with
// ERROR_INVALID_CURSOR_HANDLE for a handle that is no icon.
BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);

// FALSE with ERROR_INVALID_CURSOR_HANDLE for a handle that is no icon.
BOOL DestroyIcon(HICON hIcon);
