#include "wire/command_line.h"

#include "server/contract/operations.h"

namespace wire {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

// An option and where its value goes: a flag sets `flag`, any other option fills `value`.
struct Option {
  std::string_view name;
  bool* flag = nullptr;
  std::string* value = nullptr;
  bool given = false;
};

bool SortWords(std::span<const std::string> args, std::span<Option> options,
               std::vector<std::string>& positional, std::string& error) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !arg.starts_with("-") || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::string name = arg.substr(0, arg.find('='));
    const bool inline_value = name.size() < arg.size();
    Option* option = nullptr;
    for (Option& candidate : options) {
      if (candidate.name == name) option = &candidate;
    }
    if (option == nullptr) {
      error = "unknown option " + name;
      return false;
    }
    option->given = true;
    if (option->flag != nullptr) {
      if (inline_value) {
        error = "option " + name + " takes no value";
        return false;
      }
      *option->flag = true;
    } else if (inline_value) {
      *option->value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      *option->value = args[++i];
    } else {
      error = "option " + name + " needs a value";
      return false;
    }
  }
  return true;
}

bool IsOperation(const std::string& name) {
  for (const soap::OperationDescription& operation : contract::Operations()) {
    if (operation.name() == name) return true;
  }
  return false;
}

// The options that belong to other commands than `command`, by name, or "" when none was given.
std::string_view Misplaced(std::span<const Option> options,
                           std::initializer_list<std::string_view> allowed) {
  for (const Option& option : options) {
    if (!option.given) continue;
    bool ok = option.name == "--help" || option.name == "-h" || option.name == "--version";
    for (std::string_view name : allowed) ok = ok || option.name == name;
    if (!ok) return option.name;
  }
  return {};
}

}  // namespace

std::optional<Invocation> ParseCommandLine(std::span<const std::string> args, std::string& error) {
  error.clear();
  Invocation invocation;
  bool help = false;
  bool version = false;
  Option options[] = {
      {"--help", &help},
      {"-h", &help},
      {"--version", &version},
      {"--json", &invocation.json},
      {"--exact", &invocation.exact},
      {"--terminate-security", &invocation.terminate_security},
      {"--operation", nullptr, &invocation.operation},
      {"--listen", nullptr, &invocation.listen},
      {"--to", nullptr, &invocation.to},
      {"--ntlm-user-file", nullptr, &invocation.ntlm_user_file},
      {"--output", nullptr, &invocation.output},
  };
  std::vector<std::string> words;
  if (!SortWords(args, options, words, error)) return std::nullopt;
  if (help || version) {
    invocation.kind = help ? CommandKind::kHelp : CommandKind::kVersion;
    return invocation;
  }
  if (words.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  const std::string command = words.front();
  invocation.files.assign(words.begin() + 1, words.end());
  std::string_view misplaced;
  if (command == "decode") {
    invocation.kind = CommandKind::kDecode;
    misplaced = Misplaced(options, {"--json", "--exact", "--operation"});
    if (misplaced.empty() && (invocation.files.empty() || invocation.files.size() > 2)) {
      error = "decode reads one capture file, or the two streams of a session";
      return std::nullopt;
    }
  } else if (command == "relay") {
    invocation.kind = CommandKind::kRelay;
    misplaced = Misplaced(options, {"--json", "--operation", "--listen", "--to",
                                    "--terminate-security", "--ntlm-user-file"});
    if (misplaced.empty()) {
      if (!invocation.files.empty()) {
        error = "relay takes no files";
      } else if (invocation.listen.empty() || invocation.to.empty()) {
        error = "relay needs --listen URL and --to URL";
      } else if (invocation.terminate_security != !invocation.ntlm_user_file.empty()) {
        error = "--terminate-security and --ntlm-user-file FILE go together";
      }
      if (!error.empty()) return std::nullopt;
    }
  } else if (command == "encode") {
    invocation.kind = CommandKind::kEncode;
    misplaced = Misplaced(options, {"--output"});
    if (misplaced.empty() && invocation.files.empty()) {
      error = "encode needs the XML files of the messages";
      return std::nullopt;
    }
  } else {
    error = "unknown command \"" + command + "\"";
    return std::nullopt;
  }
  if (!misplaced.empty()) {
    error = std::string(misplaced) + " does not belong to " + command;
    return std::nullopt;
  }
  if (!invocation.operation.empty() && !IsOperation(invocation.operation)) {
    error = "--operation: the contract has no operation \"" + invocation.operation + "\"";
    return std::nullopt;
  }
  return invocation;
}

std::string UsageHint() {
  return "Try 'tarn-wire --help'.";
}

std::string UsageText() {
  return R"(Usage: tarn-wire COMMAND [OPTION]... [FILE]...
Shows the net.tcp sessions between the namespace module and a data-source service as readable
SOAP: framing records, Negotiate messages and each envelope as indented XML.

Commands:
  decode CLIENT-STREAM SERVER-STREAM   a session recorded as the bytes each side sent
  decode CAPTURE                       every session in a pcap or pcapng capture file
  relay --listen URL --to URL          forwards live sessions unchanged, showing each message
  encode XML-FILE...                   turns messages written as XML (decode --exact) back into
                                       the sized-envelope records of one session direction

Options:
  --json                  one JSON object per record (decode, relay)
  --exact                 every value in full, marked with its record kind, as encode reads it
  --operation NAME        only the envelopes of the contract operation NAME (decode, relay)
  --terminate-security    relay: accept the client's Negotiate as the service would and sign in
                          to the service on its own, showing the messages in clear; listens on
                          loopback only (a debugging proxy on your own machine)
  --ntlm-user-file FILE   relay: the DOMAIN:user:password file it checks clients against and
                          whose first account it signs in to the service with
  --output FILE           encode: write the records to FILE instead of standard output
  -h, --help              this text
  --version               the program's version
)";
}

}  // namespace wire
