// watch FOLDER: keeps a view of the folder open, as a file manager window does, and prints
// each change notification about the items directly inside it, then each of the values the
// view shows (the folder's details columns) that the notification refreshed: the shell reads
// the item's columns again, and what the namespace answers now differs from what it showed.
// With --json-lines every notification and every refreshed value is one JSON object a line.
#pragma once

#include "emulator/command_line.h"
#include "emulator/commands.h"
#include "emulator/shell_session.h"

namespace emulator {

// Runs a watch command until `command.count` notifications were printed (when given) or the
// run is interrupted; kExitSuccess, or after writing the failure kExitFailure.
int RunWatchCommand(const Command& command, ShellSession& session, const CommandOutput& output);

}  // namespace emulator
