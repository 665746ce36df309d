// The emulator's command line and the commands of its interactive shell.
//
//   tarn-shell-emulator [OPTION]... COMMAND [ARGUMENT]...
//
// Options may stand anywhere before "--"; every command but `shell` also runs inside `shell`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/item_path.h"
#include "platform/guid.h"

namespace emulator {

// Exit statuses of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // a shell interface (or the module's loading) failed
inline constexpr int kExitUsage = 2;

// Which process the emulator announces itself as to the module.
enum class HostKind {
  kShellEmulator,  // the test shell emulator (default)
  kExplorer,       // the file manager
  kApplication,    // an application that shows the common file dialogs
  kPicker,         // the system's file-picker host
};

enum class CommandKind { kList, kTree, kStat, kShell, kHelp, kVersion };

// One command with its arguments.
struct Command {
  CommandKind kind = CommandKind::kHelp;
  ItemPath path;                  // ls, tree, stat
  std::optional<unsigned> depth;  // tree: levels shown below the path; all when absent
};

struct Invocation {
  Command command;
  bool json = false;
  HostKind host = HostKind::kShellEmulator;
  std::optional<GUID> namespace_clsid;  // --namespace: which installed namespace to host
};

// Parses the program's arguments (without the program name). On a usage error answers nullopt
// and sets `error` to one line that says what is wrong.
std::optional<Invocation> ParseCommandLine(std::span<const std::string> args, std::string& error);

// Parses one line's words inside `shell`, where paths are relative to `current`. `shell` itself
// is refused there; --json is accepted and sets `json`.
std::optional<Command> ParseShellCommand(std::span<const std::string> words,
                                         const ItemPath& current, bool& json, std::string& error);

// The --help text, and the one-line hint after a usage error.
std::string UsageText();
std::string UsageHint();

}  // namespace emulator
