#include "emulator/command_line.h"

#include <charconv>

#include "platform/text.h"

namespace emulator {
namespace {

struct HostName {
  std::string_view name;
  HostKind kind;
};
constexpr HostName kHostNames[] = {
    {"emulator", HostKind::kShellEmulator},
    {"explorer", HostKind::kExplorer},
    {"app", HostKind::kApplication},
    {"picker", HostKind::kPicker},
};

// The words of a command line sorted into options and positional words.
struct Words {
  std::vector<std::string> positional;
  bool json = false;
  bool help = false;
  bool version = false;
  std::optional<std::string> depth;
  std::optional<std::string> host;
  std::optional<std::string> namespace_clsid;
};

// Splits `args`; an option that needs a value takes the next word or the text after "=".
bool SortWords(std::span<const std::string> args, Words& words, std::string& error) {
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !arg.starts_with("-") || arg == "-") {
      words.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string name = arg.substr(0, arg.find('='));
    std::optional<std::string> value;
    if (name.size() < arg.size()) value = arg.substr(name.size() + 1);
    auto take_value = [&](std::optional<std::string>& slot) {
      if (!value) {
        if (i + 1 == args.size()) {
          error = "option " + name + " needs a value";
          return false;
        }
        value = args[++i];
      }
      slot = std::move(value);
      return true;
    };
    auto flag = [&](bool& slot) {
      if (value) {
        error = "option " + name + " takes no value";
        return false;
      }
      slot = true;
      return true;
    };
    bool ok;
    if (name == "--json") {
      ok = flag(words.json);
    } else if (name == "--help" || name == "-h") {
      ok = flag(words.help);
    } else if (name == "--version") {
      ok = flag(words.version);
    } else if (name == "--depth") {
      ok = take_value(words.depth);
    } else if (name == "--host") {
      ok = take_value(words.host);
    } else if (name == "--namespace") {
      ok = take_value(words.namespace_clsid);
    } else {
      error = "unknown option " + name;
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

bool ParseDepth(const std::string& text, unsigned& depth, std::string& error) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), depth);
  if (ec != std::errc{} || end != text.data() + text.size() || depth == 0) {
    error = "--depth needs a whole number of at least 1, not \"" + text + "\"";
    return false;
  }
  return true;
}

// The browsing command named by `words.positional` (ls, tree, stat), paths taken from `base`.
std::optional<Command> ParseBrowseCommand(const Words& words, const ItemPath& base,
                                          std::string& error) {
  const std::string& name = words.positional.front();
  std::span<const std::string> args(words.positional.begin() + 1, words.positional.end());
  Command command;
  if (name == "ls") {
    command.kind = CommandKind::kList;
  } else if (name == "tree") {
    command.kind = CommandKind::kTree;
  } else if (name == "stat") {
    command.kind = CommandKind::kStat;
  } else {
    error = "unknown command \"" + name + "\"";
    return std::nullopt;
  }
  if (args.size() > 1) {
    error = name + " takes one PATH";
    return std::nullopt;
  }
  if (command.kind == CommandKind::kStat && args.empty()) {
    error = "stat needs a PATH";
    return std::nullopt;
  }
  command.path = ResolveItemPath(platform::Utf8ToUtf16(args.empty() ? "" : args[0]), base);
  if (command.kind == CommandKind::kStat && command.path.empty()) {
    error = "stat needs a PATH below the namespace root";
    return std::nullopt;
  }
  if (words.depth) {
    if (command.kind != CommandKind::kTree) {
      error = "--depth belongs to tree";
      return std::nullopt;
    }
    unsigned depth;
    if (!ParseDepth(*words.depth, depth, error)) return std::nullopt;
    command.depth = depth;
  }
  return command;
}

bool ParseHost(const std::string& text, HostKind& host, std::string& error) {
  for (const HostName& entry : kHostNames) {
    if (entry.name == text) {
      host = entry.kind;
      return true;
    }
  }
  error = "--host is one of emulator, explorer, app, picker; not \"" + text + "\"";
  return false;
}

bool ParseClsid(const std::string& text, GUID& clsid, std::string& error) {
  if (IIDFromString(platform::Utf8ToUtf16(text).c_str(), &clsid) < 0) {
    error = "--namespace needs a class id such as {0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}, not \"" +
            text + "\"";
    return false;
  }
  return true;
}

}  // namespace

std::optional<Invocation> ParseCommandLine(std::span<const std::string> args, std::string& error) {
  error.clear();
  Words words;
  if (!SortWords(args, words, error)) return std::nullopt;
  Invocation invocation;
  invocation.json = words.json;
  if (words.host && !ParseHost(*words.host, invocation.host, error)) return std::nullopt;
  GUID clsid;
  if (words.namespace_clsid) {
    if (!ParseClsid(*words.namespace_clsid, clsid, error)) return std::nullopt;
    invocation.namespace_clsid = clsid;
  }
  if (words.help || words.version) {
    invocation.command.kind = words.help ? CommandKind::kHelp : CommandKind::kVersion;
    return invocation;
  }
  if (words.positional.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  const std::string& name = words.positional.front();
  if (name == "help" || name == "shell") {
    if (words.positional.size() > 1 || words.depth) {
      error = name + " takes no arguments";
      return std::nullopt;
    }
    invocation.command.kind = name == "help" ? CommandKind::kHelp : CommandKind::kShell;
    return invocation;
  }
  auto command = ParseBrowseCommand(words, {}, error);
  if (!command) return std::nullopt;
  invocation.command = std::move(*command);
  return invocation;
}

std::optional<Command> ParseShellCommand(std::span<const std::string> words_in,
                                         const ItemPath& current, bool& json, std::string& error) {
  error.clear();
  Words words;
  if (!SortWords(words_in, words, error)) return std::nullopt;
  if (words.host || words.namespace_clsid || words.help || words.version) {
    error = "--host, --namespace, --help and --version belong to the program's command line";
    return std::nullopt;
  }
  if (words.positional.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  json = words.json;
  return ParseBrowseCommand(words, current, error);
}

std::string UsageText() {
  return R"(Usage: tarn-shell-emulator [OPTION]... COMMAND [ARGUMENT]...
Hosts an installed shell namespace as the shell would, and shows what it answers.

Commands:
  ls [PATH]               list a folder: name, kind, attributes, parsing name
  tree [PATH] [--depth N] list a folder and everything below it (N levels)
  stat PATH               every display name, attributes, info tip, validity
                          and the item ID of one item, with the record it holds
  shell                   browse interactively (cd, ls, tree, stat, up, help, exit)
  help                    show this text

PATH is a /-separated path of display names below the namespace root ("/").

Options:
  --json                  print one JSON document per command instead of text
  --host KIND             announce the host as: emulator (the test shell emulator,
                          the default), explorer, app (an application's file
                          dialog) or picker (the system's file-picker host)
  --namespace {CLSID}     the namespace to host (default: this build's own)
  -h, --help              show this text
  --version               show the version

Environment:
  TARN_REGISTRY_MACHINE   the machine registry file (default: the install's own
                          etc/tarn/registry.reg, else /etc/tarn/registry.reg)
  TARN_REGISTRY_USER      the current user's registry file
  TARN_SYSTEM_FOLDER      the system folder, where the picker host lives
  TARN_DEBUG_OUTPUT       "stderr" shows the module's debugger output, which
                          says why a folder came out empty

Exit status: 0 on success, 1 when a shell interface answered a failure (its
HRESULT is printed), 2 for a usage error.
)";
}

std::string UsageHint() {
  return "Try 'tarn-shell-emulator --help'.";
}

}  // namespace emulator
