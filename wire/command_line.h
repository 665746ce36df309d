// The command line of tarn-wire:
//
//   tarn-wire decode [--json] [--exact] [--operation NAME] CLIENT-STREAM SERVER-STREAM
//   tarn-wire decode [--json] [--exact] [--operation NAME] CAPTURE
//   tarn-wire relay --listen URL --to URL [--json] [--operation NAME]
//                   [--terminate-security --ntlm-user-file FILE]
//   tarn-wire encode [--output FILE] XML-FILE...
//
// Options may stand anywhere before "--"; an option's value is the next word or follows "=".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command_line/program.h"

namespace wire {

using command_line::kExitFailure;  // an input could not be read, or a record not decoded
using command_line::kExitSuccess;
using command_line::kExitUsage;

enum class CommandKind { kDecode, kRelay, kEncode, kHelp, kVersion };

struct Invocation {
  CommandKind kind = CommandKind::kHelp;
  std::vector<std::string> files;  // decode: one capture or two streams; encode: XML files
  bool json = false;
  bool exact = false;
  std::string operation;  // decode, relay: only this operation's envelopes
  std::string listen;     // relay
  std::string to;         // relay
  bool terminate_security = false;
  std::string ntlm_user_file;
  std::string output;  // encode: where the records go ("" for standard output)
};

// Parses the program's arguments (without the program name). On a usage error answers nullopt
// and sets `error` to one line that says what is wrong.
std::optional<Invocation> ParseCommandLine(std::span<const std::string> args, std::string& error);

// The --help text, and the version line.
std::string HelpText();
std::string VersionText();

// Writes a usage error in the programs' style; answers kExitUsage.
int UsageError(const std::string& message);

}  // namespace wire
