// An icon's size as the shell would draw it, for tests of who makes icons of what size.
#pragma once

#include "platform/bitmap.h"
#include "platform/icons.h"

namespace platform::testing {

// The width in pixels of the icon's bitmap; 0 for a handle that is no icon.
inline LONG IconWidth(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  DeleteObject(info.hbmColor);
  return bitmap.bmWidth;
}

}  // namespace platform::testing
