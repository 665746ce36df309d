// open-dialog and save-dialog: the emulator as an application that opens and saves documents
// through the common file dialogs over the namespace, as a user would: browse to the folder,
// select the file or type the new name, press OK. The dialog is titled as the application
// titles it, which is how the namespace tells an Open dialog from a Save dialog; the command
// prints the file-system path the application receives, and save-dialog then writes the file
// there, standard input its content.
#pragma once

#include <istream>

#include "emulator/command_line.h"
#include "emulator/commands.h"
#include "emulator/shell_session.h"

namespace emulator {

// Runs an open-dialog or save-dialog command; kExitSuccess, or after writing the failure
// kExitFailure (the dialog stayed open: the service refused the file, or no such file).
int RunFileDialogCommand(const Command& command, ShellSession& session, std::istream& content,
                         const CommandOutput& output);

}  // namespace emulator
