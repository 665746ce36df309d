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

namespace wire {

// Exit statuses of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // an input could not be read, or a record not decoded
inline constexpr int kExitUsage = 2;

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

// The --help text, and the one-line hint after a usage error.
std::string UsageText();
std::string UsageHint();

}  // namespace wire
