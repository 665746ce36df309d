// The commands OnCommand forwards, each to a service operation of its own.
#pragma once

#include <optional>
#include <string_view>

#include "server/contract/operations.h"

namespace RuvuvOdorazazavOD {

// The service operation the command `name` selects: "DELETE" OnDelete, "RENAME" OnRename, "CUT"
// OnCut, "COPY" OnCopy, "PASTE" OnPaste, compared exactly (case-sensitive); nullopt for any
// other name. An IServer answers a name without an operation with E_INVALIDARG and contacts no
// service.
std::optional<contract::OperationId> CommandOperation(std::u16string_view name);

}  // namespace RuvuvOdorazazavOD
