// The names and paths a Windows file system can hold, and how it compares names: the rules every
// name a client gives must pass before anything on disk is touched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "service/store/status.h"

namespace service {

// Characters of one name, in UTF-16 code units.
inline constexpr std::size_t kMaxNameLength = 255;
// Characters of a full Windows path ("Z:\..."), without the terminator that MAX_PATH counts.
inline constexpr std::size_t kMaxPathLength = 259;

// Ok, or kInvalidName with a message saying which rule `name` breaks: empty; longer than
// kMaxNameLength; a control character or one of \ / : * ? " < > |; a trailing dot or space
// (so "." and ".." too); a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an
// extension, in any case).
Status ValidateName(std::u16string_view name);

// Ok, or kInvalidName when the full Windows path `path` is longer than kMaxPathLength.
Status ValidatePathLength(std::u16string_view path);

// Names are compared as the file system compares them: upper-cased code unit by code unit
// (platform::ToUpperString).
//
// The first of `wanted`, "wanted (2)", "wanted (3)", ... whose upper-cased form is not in
// `taken_upper`. For a file the number goes before the extension: "notes (2).txt".
enum class NameKind { kFolder, kFile };
std::u16string UniqueName(std::u16string_view wanted, NameKind kind,
                          const std::unordered_set<std::u16string>& taken_upper);

}  // namespace service
