// The browsing commands (ls, tree, stat) over a namespace session, printing text or JSON.
#pragma once

#include <atomic>
#include <ostream>

#include "emulator/command_line.h"
#include "emulator/namespace_session.h"
#include "emulator/report.h"

namespace emulator {

// Where a command writes, and how.
struct CommandOutput {
  std::ostream& out;  // results: text, or one JSON document
  std::ostream& err;  // one line per failure, also when the failure is in the JSON document
  bool json = false;
  // --json-lines (with `json`): one JSON object a line, a listing's items as they are found.
  bool json_lines = false;
  // How the text is written: --verbose, --color.
  TextStyle style = {};
  // Set by Ctrl-C in the shell: a tree stops before its next folder.
  const std::atomic<bool>* interrupted = nullptr;
  // `err` is a terminal: a long tree shows there how far it got.
  bool progress = false;
};

// Runs an ls, tree or stat command; answers kExitSuccess, or after writing the failure
// kExitUnreadableFolder or kExitFailure. A tree's text and JSON lines are written as its
// folders are listed, so a failure comes after what was shown before it; a JSON document is
// written whole, or not at all.
int RunBrowseCommand(const Command& command, NamespaceSession& session,
                     const CommandOutput& output);

// Writes a failure (its report, FailureReport): "tarn-shell-emulator: CONTEXT: WHAT: TEXT" on
// `err`, and with JSON the document {"error": {...}} on `out`. `context` says what was asked
// ("ls /docs") and may be empty. Answers kExitUnreadableFolder for a folder that could not be
// read, else kExitFailure.
int ReportFailure(std::string_view context, const Failure& failure, const CommandOutput& output);

}  // namespace emulator
