// junction create DIR TARGET | junction remove DIR: the module's junction-point exports, called
// as another process calls them, with file-system paths (either slash; a rooted POSIX path is
// on drive Z:).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "emulator/command_line.h"
#include "emulator/commands.h"
#include "emulator/module_loader.h"

namespace emulator {

// The command of the words after "junction"; nullopt and `error` for a usage error.
std::optional<Command> ParseJunctionCommand(std::span<const std::string> args, std::string& error);

// Calls CreateJunctionPoint or DeleteJunctionPoint of `module` and shows {"junction", "target"}
// (no target on removal); kExitSuccess when the export answered true, else the failure written
// and kExitFailure.
int RunJunctionCommand(const Command& command, const LoadedModule& module,
                       const CommandOutput& output);

}  // namespace emulator
