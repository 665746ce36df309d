// The emulator's command line and the commands of its interactive shell.
//
//   tarn-shell-emulator [OPTION]... COMMAND [ARGUMENT]...
//
// Options may stand anywhere before "--"; every command but `shell` and `config` also runs
// inside `shell`. The text of --help is HelpText().
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/program.h"
#include "emulator/item_path.h"
#include "emulator/listing_options.h"
#include "platform/guid.h"

namespace emulator {

using command_line::kExitFailure;  // a shell interface (or the module's loading) failed
using command_line::kExitSuccess;
using command_line::kExitUsage;
// A folder could not be read (Failure::unreadable_folder): its data source failed, and its view
// listed nothing.
inline constexpr int kExitUnreadableFolder = 3;

// Which process the emulator announces itself as to the module.
enum class HostKind {
  kShellEmulator,  // the test shell emulator (default)
  kExplorer,       // the file manager
  kApplication,    // an application that shows the common file dialogs
  kPicker,         // the system's file-picker host
};

// The word --host takes for `host`.
std::string_view HostName(HostKind host);

enum class CommandKind {
  kList,
  kTree,
  kStat,
  kMenu,
  kExec,
  kRename,
  kRemove,
  kMakeFolder,
  kJunction,
  kThumbnail,
  kOpenDialog,
  kSaveDialog,
  kWatch,
  kServe,  // the web view: serve_command.h
  kCopy,   // cp, mv and the shell's clipboard: transfer_commands.h
  kMove,
  kClipboardCopy,
  kClipboardCut,
  kPaste,
  kShell,
  kConfig,
  kHelp,
  kVersion
};

// One command with its arguments.
struct Command {
  CommandKind kind = CommandKind::kHelp;
  ItemPath path;                  // ls, tree, stat; the file, or folder, of the dialogs; watch
  std::optional<unsigned> depth;  // tree: levels shown below the path; all when absent
  // The actions (action_commands.h): the selection, or the folder of --background and mkdir;
  // the entry chosen; the new name of rename, the name mkdir types and save-dialog's --name.
  std::vector<ItemPath> paths = {};
  bool background = false;
  std::optional<std::u16string> verb = std::nullopt;
  std::optional<std::u16string> caption = std::nullopt;
  std::optional<std::u16string> name = std::nullopt;
  // thumbnail: the square asked for, in pixels, and the PNG file (a directory for a folder).
  unsigned size = 0;
  std::string output_file = {};
  std::optional<std::u16string> title = std::nullopt;  // the dialogs: the dialog's title
  std::optional<unsigned> count = std::nullopt;  // watch: notifications shown before it ends
  ListingOptions listing = {};    // ls: --sort, --descending, --all-columns, --parsing-names
  // junction: "create" or "remove", the junction folder, and create's target.
  std::vector<std::u16string> junction = {};
  // cp, mv, copy, cut, paste: each operand as given (a local path), and read as a namespace path.
  std::vector<std::string> operands = {};
  std::vector<ItemPath> operand_paths = {};
  std::string listen = {};         // serve: the loopback ADDRESS:PORT, port 0 for a free one
  std::uint64_t upload_limit = 0;  // serve: the bytes one upload may hold
};

// --color[=WHEN], as ls takes it: a bare --color is kAlways.
enum class ColorMode {
  kAuto,    // colour when standard output is a terminal (the default)
  kAlways,  // colour even into a pipe or a file
  kNever,
};

// How the results of every command are written.
struct OutputOptions {
  // --json, or --json-lines: JSON instead of text.
  bool json = false;
  // --json-lines: JSON streamed as one object per line while the command runs (a tree's items
  // as they are found) rather than one document at its end. `json` is set with it.
  bool json_lines = false;
  // --color: whether the text output is coloured. Never applies to JSON.
  ColorMode color = ColorMode::kAuto;
  // --verbose: a failure also shows its code and the shell call that failed.
  bool verbose = false;
};

// Transport security of the calls to the data-source service.
enum class ServiceSecurity { kNegotiate, kNone };

// Where this run finds the data-source service, over what the registry says: the module reads
// the values under HKEY_CURRENT_USER\Software\Venmark\Tarn, and these stand in for them for the
// life of the process. Absent: the registry's value (or the default) holds.
struct ServiceOverrides {
  std::optional<std::string> endpoint;      // --endpoint URL: "ShellServiceEndpoint"
  std::optional<ServiceSecurity> security;  // --security: "ShellServiceSecurity" ("None")
};

struct Invocation {
  Command command;
  OutputOptions output;
  HostKind host = HostKind::kShellEmulator;
  std::optional<GUID> namespace_clsid;  // --namespace: which installed namespace to host
  ServiceOverrides service;
};

// Parses the program's arguments (without the program name). On a usage error answers nullopt
// and sets `error` to one line that says what is wrong.
std::optional<Invocation> ParseCommandLine(std::span<const std::string> args, std::string& error);

// Parses one line's words inside `shell`, where paths are relative to `current`. `shell` and
// the options of the program's command line are refused there; --json is accepted and sets
// `json`.
std::optional<Command> ParseShellCommand(std::span<const std::string> words,
                                         const ItemPath& current, bool& json, std::string& error);

// The --help text, and the version line.
std::string HelpText();
std::string VersionText();

// Writes a usage error in the programs' style; answers kExitUsage.
int UsageError(const std::string& message);

}  // namespace emulator
