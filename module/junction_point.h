// Junction points: the two plain exports that make an empty folder lead to another folder and
// take that away again (module/exports.h declares them), and the reparse data they set.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace RuvuvOdorazazavOD {

// The mount point's reparse data for a target in NT form ("\??\Z:\dir"), in a zero-filled
// buffer of MAXIMUM_REPARSE_DATA_BUFFER_SIZE bytes: the header, the substitute name with its
// terminator, and an empty print name. nullopt for an empty target or one whose data would
// not fit the buffer, which also keeps every 16-bit length in range.
std::optional<std::vector<BYTE>> MountPointReparseData(std::u16string_view target);

}  // namespace RuvuvOdorazazavOD
