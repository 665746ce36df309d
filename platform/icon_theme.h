// The desktop's icon theme: icons found by name (freedesktop icon naming, "folder",
// "text-x-generic") in the theme's size folders under each XDG data directory's icons/, the
// Adwaita theme first, then hicolor, which every theme inherits.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

// Whether the theme has an icon of `name` at any size.
bool HasThemeIcon(std::string_view name);

// A new icon of `name` scaled to `size` x `size` pixels (its aspect kept, centred), drawn from
// the theme's nearest size at or above `size`, else its largest; null when the theme has none
// or it cannot be read. The caller destroys it (DestroyIcon). Thread-safe.
HICON LoadThemeIcon(std::string_view name, UINT size);

}  // namespace platform
