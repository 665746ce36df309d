// Moving files in and out of the namespace as a user does with the file manager.
//
//   cp SOURCE... DEST   copy; sources that exist on this machine are dragged into the namespace
//                       folder DEST, otherwise they name namespace items, all in one folder,
//                       copied out into the local folder DEST
//   mv SOURCE... DEST   the same as a move: the sources go only once the copy is complete
//   copy PATH...        (shell) put namespace items on the clipboard to be copied
//   cut PATH...         (shell) the same, to be moved
//   paste [FOLDER]      (shell) paste the clipboard into a namespace folder (the current one)
//
// Out of the namespace the emulator asks the items' data object for their descriptors and
// contents, as the file manager does, and falls back to their paths; folders come with
// everything in them, files with their times, and no file appears half-written under its
// name. Into it, it drags a list of the local paths into the folder's view and drops it there.
// Long copies show their progress on a terminal.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/commands.h"

namespace emulator {

// Whether `name` is one of the commands above.
bool IsTransferCommand(std::string_view name);

// The command `name` with its operands `args`, namespace paths read from `base`; the
// clipboard's commands only `in_shell`. nullopt with `error` set on a usage error.
std::optional<Command> ParseTransferCommand(std::string_view name,
                                            std::span<const std::string> args, const ItemPath& base,
                                            bool in_shell, std::string& error);

// cp or mv in one direction, whatever the operands name on this machine: CopyOut takes
// `operand_paths` but the last as the namespace's items and the last operand as the local
// folder; CopyIn takes the operands but the last as local files and folders and the last
// operand path as the namespace folder. Answer as RunTransferCommand.
int CopyOut(const Command& command, NamespaceSession& session, const CommandOutput& output);
int CopyIn(const Command& command, NamespaceSession& session, const CommandOutput& output);

// A data object that carries the local `paths` (Windows paths) as CF_HDROP, as the file
// manager drags files; `paths` may be empty.
Failure DropFilesObject(const std::vector<std::u16string>& paths, ComPtr<IDataObject>& data);

// Runs one of them; answers kExitSuccess, or after writing the failure kExitFailure.
int RunTransferCommand(const Command& command, NamespaceSession& session,
                       const CommandOutput& output);

}  // namespace emulator
