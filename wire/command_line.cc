/*
 * Turns the arguments of tarn-wire into an Invocation, or into one line saying what is wrong with
 * them. Parser registers the options with CLI11, each bound to a field of its Invocation, and
 * collects the other words. ParseCommandLine then takes the first word as the command and checks
 * that the options given belong to it and that it has the files and values it needs. The help,
 * version and usage-error functions build a Parser too, so they draw on the same options that are
 * parsed.
 */
#include "wire/command_line.h"

#include <algorithm>

#include "server/contract/operations.h"

namespace wire {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

// The wire inspector's command line with every option bound to an Invocation: what --help
// shows and what the arguments are parsed with.
class Parser {
 public:
  // CLI11 keeps references to the variables bound here, so a Parser must stay where it was built
  // until parsing is done. The body runs after all members exist, which lets the options refer to
  // invocation_ and words_ although these are declared after program_.
  Parser()
      : program_("tarn-wire", "COMMAND [OPTION]... [FILE]...",
                 "Shows the net.tcp sessions between the namespace module and a data-source "
                 "service as readable SOAP: framing records, Negotiate messages and each "
                 "envelope as indented XML.") {
    program_.AddCommand("decode CLIENT-STREAM SERVER-STREAM",
                        "a session recorded as the bytes each side sent");
    program_.AddCommand("decode CAPTURE", "every session in a pcap or pcapng capture file");
    program_.AddCommand("relay --listen URL --to URL",
                        "forwards live sessions unchanged, showing each message");
    program_.AddCommand("encode XML-FILE...",
                        "turns messages written as XML (decode --exact) back into the "
                        "sized-envelope records of one session direction");
    CLI::App& app = program_.app();
    // The commands are no CLI11 subcommands: this vector takes the words that are neither options
    // nor their values, the command first. An option is therefore accepted with any command here
    // and sorted out later by Misplaced.
    app.add_option("COMMAND", words_);
    app.add_flag("--json", invocation_.json, "one JSON object per record (decode, relay)");
    app.add_flag("--exact", invocation_.exact,
                 "every value in full, marked with its record kind, as encode reads it");
    app.add_option("--operation", invocation_.operation,
                   "only the envelopes of the contract operation NAME (decode, relay)")
        ->type_name("NAME");
    app.add_option("--listen", invocation_.listen, "relay: where the client connects")
        ->type_name("URL");
    app.add_option("--to", invocation_.to, "relay: the service it forwards to")->type_name("URL");
    app.add_flag("--terminate-security", invocation_.terminate_security,
                 "relay: accept the client's Negotiate as the service would and sign in to the "
                 "service on its own, showing the messages in clear; listens on loopback only (a "
                 "debugging proxy on your own machine)");
    app.add_option("--ntlm-user-file", invocation_.ntlm_user_file,
                   "relay: the DOMAIN:user:password file it checks clients against and whose "
                   "first account it signs in to the service with")
        ->type_name("FILE");
    app.add_option("--output", invocation_.output,
                   "encode: write the records to FILE instead of standard output")
        ->type_name("FILE");
    program_.SetFailureMeaning("an input could not be read, or a record not decoded");
  }

  command_line::Program& program() { return program_; }
  Invocation& invocation() { return invocation_; }
  const std::vector<std::string>& words() const { return words_; }

  // The first option given that is none of `allowed` (nor --help or --version), or "".
  std::string Misplaced(std::initializer_list<std::string_view> allowed) const {
    // The order is that of registration, not of the command line: for encode --listen u --json the
    // answer is --json.
    for (const CLI::Option* option : program_.app().get_options()) {
      const std::string name = option->get_name();
      if (option->get_positional() || option->count() == 0 || name == "--help" ||
          name == "--version")
        continue;
      if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) return name;
    }
    return "";
  }

 private:
  command_line::Program program_;
  Invocation invocation_;
  std::vector<std::string> words_;
};

bool IsOperation(const std::string& name) {
  for (const soap::OperationDescription& operation : contract::Operations()) {
    if (operation.name() == name) return true;
  }
  return false;
}

}  // namespace

std::optional<Invocation> ParseCommandLine(std::span<const std::string> args, std::string& error) {
  Parser parser;
  // A reference into the parser. Returning it below copies the Invocation into the optional, so
  // the result outlives the parser.
  Invocation& invocation = parser.invocation();
  // Help and version return before a command is looked for, so they need none. On kUsageError,
  // Parse has already set the message.
  switch (parser.program().Parse(args, error)) {
    case command_line::Program::Outcome::kHelp:
      invocation.kind = CommandKind::kHelp;
      return invocation;
    case command_line::Program::Outcome::kVersion:
      invocation.kind = CommandKind::kVersion;
      return invocation;
    case command_line::Program::Outcome::kUsageError:
      return std::nullopt;
    case command_line::Program::Outcome::kRun:
      break;
  }
  const std::vector<std::string>& words = parser.words();
  if (words.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  const std::string command = words.front();
  invocation.files.assign(words.begin() + 1, words.end());
  // Each branch looks for a misplaced option before its own checks: encode --exact without files
  // complains of --exact, not of the files.
  std::string misplaced;
  if (command == "decode") {
    invocation.kind = CommandKind::kDecode;
    misplaced = parser.Misplaced({"--json", "--exact", "--operation"});
    if (misplaced.empty() && (invocation.files.empty() || invocation.files.size() > 2)) {
      error = "decode reads one capture file, or the two streams of a session";
      return std::nullopt;
    }
  } else if (command == "relay") {
    invocation.kind = CommandKind::kRelay;
    misplaced = parser.Misplaced(
        {"--json", "--operation", "--listen", "--to", "--terminate-security", "--ntlm-user-file"});
    if (misplaced.empty()) {
      if (!invocation.files.empty()) {
        error = "relay takes no files";
      } else if (invocation.listen.empty() || invocation.to.empty()) {
        error = "relay needs --listen URL and --to URL";
      } else if (invocation.terminate_security != !invocation.ntlm_user_file.empty()) {
        // Reached when just one of the two is given: with the flag alone the test is true !=
        // false. Both or neither pass.
        error = "--terminate-security and --ntlm-user-file FILE go together";
      }
      // `error` doubles as the sign that a check above failed, so it must still be empty when this
      // branch is reached.
      if (!error.empty()) return std::nullopt;
    }
  } else if (command == "encode") {
    invocation.kind = CommandKind::kEncode;
    misplaced = parser.Misplaced({"--output"});
    if (misplaced.empty() && invocation.files.empty()) {
      error = "encode needs the XML files of the messages";
      return std::nullopt;
    }
  } else {
    error = "unknown command \"" + command + "\"";
    return std::nullopt;
  }
  if (!misplaced.empty()) {
    error = misplaced + " does not belong to " + command;
    return std::nullopt;
  }
  // Only decode and relay get here with an operation, since encode refuses the option above. The
  // match is exact: a misspelt name, or getchildren for GetChildren, is reported here instead of
  // selecting no envelope.
  if (!invocation.operation.empty() && !IsOperation(invocation.operation)) {
    error = "--operation: the contract has no operation \"" + invocation.operation + "\"";
    return std::nullopt;
  }
  return invocation;
}

std::string HelpText() {
  return Parser().program().Help();
}

std::string VersionText() {
  return Parser().program().Version();
}

int UsageError(const std::string& message) {
  return Parser().program().UsageError(message);
}

}  // namespace wire
