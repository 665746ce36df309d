// The commands that act on the namespace as a user does through its context menus (menu, exec,
// rename, rm, mkdir; shell_actions.h), with their arguments and what they show: the menu as
// the file manager shows it, or what a command changed and the notifications it announced.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "emulator/command_line.h"
#include "emulator/commands.h"
#include "emulator/report.h"
#include "emulator/shell_actions.h"

namespace emulator {

// Whether `name` is one of these commands.
bool IsActionCommand(std::string_view name);
bool IsActionCommand(CommandKind kind);

// The options only these commands take, as given.
struct ActionOptions {
  bool background = false;             // --background
  std::optional<std::string> verb;     // --verb VERB
  std::optional<std::string> caption;  // --caption TEXT
};

// The command `name` with its words `args`, paths taken from `base`; nullopt and `error` for a
// usage error:
//   menu PATH...  |  menu --background FOLDER
//   exec PATH... (--verb VERB | --caption TEXT)  |  exec --background FOLDER (--verb | --caption)
//   rename PATH NEWNAME    rm PATH...    mkdir PARENT [NAME]
std::optional<Command> ParseActionCommand(std::string_view name, std::span<const std::string> args,
                                          const ActionOptions& options, const ItemPath& base,
                                          std::string& error);

// The folder and the names of the items a menu or exec command is about: the selection's, or
// for --background the folder alone.
Failure SelectionOf(const Command& command, ItemPath& folder, std::vector<std::u16string>& names);

// Runs one of these commands; answers kExitSuccess, or after writing the failure kExitFailure.
int RunActionCommand(const Command& command, ShellActions& actions, const CommandOutput& output);

// The commands, each in its own file.
int RunMenuCommand(const Command& command, ShellActions& actions, const CommandOutput& output);
int RunExecCommand(const Command& command, ShellActions& actions, const CommandOutput& output);
int RunRenameCommand(const Command& command, ShellActions& actions, const CommandOutput& output);
int RunRemoveCommand(const Command& command, ShellActions& actions, const CommandOutput& output);
int RunMakeFolderCommand(const Command& command, ShellActions& actions,
                         const CommandOutput& output);

// What they print.
// menu: {"path", "queryResult", "entries": [{"caption", "verb", "help", "offset", "separator",
// "default", "disabled", "checked", "radio", "barBreak", "bitmap", "submenu": [...]}]}; the
// text shows the entries in order, submenus indented.
Report MenuReport(const ItemPath& path, const MenuShown& menu);
std::string MenuText(const MenuShown& menu);
// {"command", "done", "announced": [{"event", "first", "second"}], "edited", "items": [names]}.
Report OutcomeReport(std::u16string what, const ActionOutcome& outcome);
// Writes an outcome's report as the output asks; kExitFailure when it was not done.
int PrintOutcome(const Report& report, const ActionOutcome& outcome, const CommandOutput& output);
// "exec /docs/a.txt", for a failure's context.
std::string ActionContext(const Command& command);

}  // namespace emulator
