// The commands OnCommand forwards, each to a service operation of its own.
#pragma once

#include <optional>
#include <string_view>

namespace RuvuvOdorazazavOD {

enum class ServiceCommand {
  kDelete,  // "DELETE": the service's OnDelete
  kRename,  // "RENAME": OnRename
  kCut,     // "CUT": OnCut
  kCopy,    // "COPY": OnCopy
  kPaste,   // "PASTE": OnPaste
};

// The command a name selects, compared exactly (case-sensitive); nullopt for any other name.
// An IServer answers a name without a command with E_INVALIDARG and contacts no service.
std::optional<ServiceCommand> ParseServiceCommand(std::u16string_view name);

}  // namespace RuvuvOdorazazavOD
