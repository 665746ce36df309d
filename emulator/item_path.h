// Paths of the emulator's command line: display names below the namespace root, separated by
// "/". The root is "/" (or the empty text); a leading "/" is optional, empty parts are ignored,
// "." names the folder itself and ".." its parent (the root's parent is the root).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// The display names from the root down; empty for the root itself.
using ItemPath = std::vector<std::u16string>;

// `text` taken relative to `base`, or from the root when it starts with "/".
ItemPath ResolveItemPath(std::u16string_view text, const ItemPath& base = {});

// "/" for the root, else "/" before each part: "/docs/a.txt".
std::u16string FormatItemPath(const ItemPath& path);

}  // namespace emulator
