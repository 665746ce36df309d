// The `shell` command: an interactive session over one namespace. It keeps a current folder
// and runs a command per line:
//
//   cd [PATH]  ls [PATH]  tree [PATH] [--depth N]  stat PATH  up  pwd  help  exit
//   menu PATH...  exec PATH... --verb VERB|--caption TEXT  rename PATH NEWNAME  rm PATH...
//   mkdir PARENT [NAME]
//
// Paths are relative to the current folder unless they start with "/". Words may be quoted
// with "..." or '...', and a backslash takes the next character as it is; Tab completes
// commands and names. A failing command prints its failure and the session goes on.
#pragma once

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/line_reader.h"
#include "emulator/namespace_session.h"
#include "emulator/report.h"
#include "emulator/shell_actions.h"

namespace emulator {

struct ShellOptions {
  bool json = false;        // every command prints JSON, as with --json on the command line
  bool json_lines = false;  // as --json-lines says
  TextStyle style = {};     // as --verbose and --color say
  // Set by Ctrl-C: stops the running command (checked between folders) and is cleared before
  // the next prompt.
  std::atomic<bool>* interrupted = nullptr;
  // Carries out menu, exec, rename, rm and mkdir; without it they are refused.
  ShellActions* actions = nullptr;
};

// Runs the session until `exit` or the end of the input; answers the exit status, 0. Between
// commands it dispatches the messages posted to the thread's windows, as a shell's UI thread
// does.
int RunShell(NamespaceSession& session, LineReader& reader, std::ostream& out, std::ostream& err,
             const ShellOptions& options);

// Splits a command line into words; nullopt when a quote is left open.
std::optional<std::vector<std::string>> SplitWords(std::string_view line);

// What Tab offers for `word` (as typed, escapes included) after the text `before` in a folder at
// `current`: the commands for the first word, else the names in the folder the word's path
// leads to that start as the word's last part does, folders ending in "/". Blanks and quotes
// in a name are escaped, unless the word began inside quotes (`before` ends in the open quote):
// then the name stands as it is and a file's closes the quote.
std::vector<std::string> CompleteShellWord(NamespaceSession& session, const ItemPath& current,
                                           std::string_view before, std::string_view word);

}  // namespace emulator
