// Windows paths and their place in the POSIX file system.
//
// Paths inside the system are Windows paths with backslashes. Drive Z: is the POSIX root, so
// "Z:\srv\ws\a.txt" is "/srv/ws/a.txt"; a rooted path without a drive ("\srv") is on Z: too.
// Other drives and UNC paths have no POSIX place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

// The POSIX form (UTF-8) of a Windows path: "Z:\a\b" and "\a\b" give "/a/b", "Z:" and "Z:\"
// give "/", a relative "a\b" gives "a/b" (relative to the working directory). Either slash
// separates. nullopt for other drives, drive-relative forms ("Z:a"), UNC and device paths.
std::optional<std::string> WindowsToPosixPath(std::u16string_view path);

// The Windows form of a POSIX path: "/a/b" gives "Z:\a\b", "/" gives "Z:\", a relative "a/b"
// gives "a\b". Bytes that are not UTF-8 become U+FFFD.
std::u16string PosixToWindowsPath(std::string_view path);

}  // namespace platform
