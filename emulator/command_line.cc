/*
 * Turns words into a checked Invocation for the program, or a checked Command for a line typed in
 * the interactive shell; a refusal is nullopt with its message in error. A Parser first stores the
 * options as plain text in Words, and the functions after it check and convert them.
 * ParseCommandLine settles the options of the whole run, then picks a command parser by the first
 * positional word. ParseShellCommand refuses those run options, apart from --json, and goes
 * straight to ParseBrowseCommand, which both entry points share; they differ in the base folder
 * that paths start from.
 */
#include "emulator/command_line.h"

#include <charconv>
#include <iostream>

#include "emulator/action_commands.h"
#include "emulator/junction_command.h"
#include "emulator/serve_command.h"
#include "emulator/settings.h"
#include "emulator/thumbnail_command.h"
#include "emulator/transfer_commands.h"
#include "platform/text.h"

namespace emulator {
namespace {

constexpr char kProgramName[] = "tarn-shell-emulator";

// The words an option takes, and what each stands for.
template <typename Value>
struct Choice {
  // A view, so it must point at text that outlives the table; the tables below use string
  // literals.
  std::string_view word;
  Value value;
};
// Read in both directions: ParseChoice goes from word to value and HostName from value to word.
// The order here is also the order in which a refusal lists the words.
constexpr Choice<HostKind> kHosts[] = {
    {"emulator", HostKind::kShellEmulator},
    {"explorer", HostKind::kExplorer},
    {"app", HostKind::kApplication},
    {"picker", HostKind::kPicker},
};
constexpr Choice<ColorMode> kColors[] = {
    {"auto", ColorMode::kAuto},
    {"always", ColorMode::kAlways},
    {"never", ColorMode::kNever},
};
constexpr Choice<ServiceSecurity> kSecurities[] = {
    {"negotiate", ServiceSecurity::kNegotiate},
    {"none", ServiceSecurity::kNone},
};

// Sets `value` to what `text` stands for among `choices` of `option`.
template <typename Value, std::size_t kCount>
bool ParseChoice(std::string_view option, const std::string& text,
                 const Choice<Value> (&choices)[kCount], Value& value, std::string& error) {
  // Gathers the words passed over, so that a miss can name them all: --security with "ntlm" gives:
  // --security is one of negotiate, none; not "ntlm".
  std::string words;
  for (const Choice<Value>& choice : choices) {
    // The match is exact and case-sensitive, so "Auto" is refused for --color. On a miss value
    // keeps what it held.
    if (choice.word == text) {
      value = choice.value;
      return true;
    }
    words += (words.empty() ? "" : ", ") + std::string(choice.word);
  }
  error = std::string(option) + " is one of " + words + "; not \"" + text + "\"";
  return false;
}

// The command line's options and words, as given, before they are checked.
struct Words {
  // The command's name comes first, then its arguments; options are not among them, wherever they
  // stood on the line.
  std::vector<std::string> positional;
  bool json = false;
  bool json_lines = false;
  bool verbose = false;
  // A plain string cannot tell an option left out from one given an empty value, so for these
  // Parser keeps the option itself and asks for its count. The optional members further down carry
  // that difference themselves.
  std::string color;
  // Kept as text, so that ParseDepth can refuse "3x" as a whole and quote it in the message.
  std::string depth;
  std::string sort;
  bool descending = false;
  bool all_columns = false;
  bool parsing_names = false;
  bool icons = false;
  std::string host;
  std::string namespace_clsid;
  std::string endpoint;
  std::string security;
  bool background = false;
  std::string verb;
  std::string caption;
  std::string size;
  std::string output;
  std::optional<std::string> title;
  std::optional<std::string> name;
  std::optional<std::string> count;
  std::optional<std::string> listen;
  std::optional<std::string> max_upload;
};

// The emulator's command line with every option bound to `words`: what --help shows and what
// both the program's and the shell's lines are parsed with.
class Parser {
 public:
  // The options write straight into the members of words_, so a Parser has to stay where it was
  // built; a copy or a move would leave them bound to the old object.
  Parser()
      : program_(kProgramName, "[OPTION]... COMMAND [ARGUMENT]...",
                 "Hosts an installed shell namespace as a shell would and shows what it answers.") {
    // These entries do not choose what runs. ParseCommandLine and ParseBrowseCommand compare the
    // first positional word themselves, so a new command needs a branch there as well as its entry
    // here.
    program_.AddCommand("ls [PATH]", "list a folder as its details view shows it");
    program_.AddCommand("tree [PATH]", "list a folder and everything below it");
    program_.AddCommand("stat PATH",
                        "every display name, attributes, info tip, validity and the item ID of "
                        "one item, with the record it holds");
    program_.AddCommand("menu PATH...",
                        "the context menu of the items, as the file manager shows it");
    program_.AddCommand("exec PATH... --verb VERB|--caption TEXT",
                        "choose an entry of the items' context menu (--background FOLDER: of the "
                        "folder's background)");
    program_.AddCommand("rename PATH NEWNAME", "rename an item in place");
    program_.AddCommand("rm PATH...", "delete the items through their context menu");
    program_.AddCommand("mkdir PARENT [NAME]",
                        "the shell's new folder, then NAME typed as its name");
    program_.AddCommand("thumbnail PATH [--size N] --output FILE",
                        "write an item's thumbnail as PNG; a folder's items into a directory");
    program_.AddCommand("open-dialog [--title TITLE] PATH",
                        "open the file PATH as an application does, through the common Open "
                        "dialog (default title \"Open\"), and print the path it receives");
    program_.AddCommand("save-dialog [--title TITLE] --name NAME FOLDER",
                        "save standard input as NAME in FOLDER through the common Save dialog "
                        "(default title \"Save As\"), and print the path written");
    program_.AddCommand("watch [--count N] FOLDER",
                        "keep FOLDER open and print each change notification of its items and "
                        "each shown value it refreshed (Ctrl-C, or N notifications, ends it)");
    program_.AddCommand("junction create DIR TARGET",
                        "make the empty folder DIR lead to TARGET, with the module's "
                        "CreateJunctionPoint");
    program_.AddCommand("junction remove DIR",
                        "make DIR an empty folder again, with the module's DeleteJunctionPoint");
    program_.AddCommand("cp SOURCE... DEST",
                        "copy local files into the namespace folder DEST, or namespace items "
                        "into the local folder DEST");
    program_.AddCommand("mv SOURCE... DEST", "the same as a move");
    program_.AddCommand("serve [--listen ADDRESS:PORT]",
                        "show the namespace in a web browser as a file manager's window, at the "
                        "address printed (a free loopback port unless --listen gives one)");
    program_.AddCommand("shell",
                        "browse interactively (cd, ls, tree, stat, cp, mv, copy, cut, paste, up, "
                        "help, exit)");
    program_.AddCommand("config", "show the settings this run uses and where each came from");
    program_.AddCommand("help", "show this text");
    program_.AddNote(
        "PATH is a /-separated path of display names below the namespace root (\"/\").");

    CLI::App& app = program_.app();
    // Takes the command and its arguments together as one list. The library therefore does not
    // check how many there are; each command's parser does.
    app.add_option("COMMAND", words_.positional);
    app.add_flag("--json", words_.json, "print one JSON document per command instead of text");
    app.add_flag("--json-lines", words_.json_lines,
                 "print JSON as one object per line, each as soon as it is known");
    // The {always} part is the value that --color has when it stands alone. As a flag it takes
    // another value only after an equals sign: in "--color never" the word never would be read as
    // a positional word.
    color_ = app.add_flag("--color{always}", words_.color,
                          "colour the text: auto (when the output is a terminal; the default), "
                          "always (also --color alone) or never")
                 ->option_text("[=WHEN]");
    app.add_flag("--verbose", words_.verbose,
                 "a failure also shows its code and the call that failed");
    endpoint_ = app.add_option("--endpoint", words_.endpoint,
                               "the data-source service's address for this run, in place of the "
                               "registry value ShellServiceEndpoint; by default " +
                                   std::string(kDefaultEndpoint))
                    ->type_name("URL");
    security_ = app.add_option("--security", words_.security,
                               "negotiate (sign in, then sign and encrypt every call) or none, in "
                               "place of the registry value ShellServiceSecurity (\"None\" is "
                               "none; default negotiate)")
                    ->type_name("MODE");
    host_ = app.add_option("--host", words_.host,
                           "announce the host as: emulator (the test shell emulator, the "
                           "default), explorer, app (an application's file dialog) or picker "
                           "(the system's file-picker host)")
                ->type_name("KIND");
    namespace_ = app.add_option("--namespace", words_.namespace_clsid,
                                "the namespace to host (default: this build's own)")
                     ->type_name("{CLSID}");
    depth_ =
        app.add_option("--depth", words_.depth, "tree: show N levels below PATH")->type_name("N");
    // A flag without a value: the FOLDER after it lands among the positional words, so "menu
    // --background /docs" has the arguments menu and /docs.
    app.add_flag("--background", words_.background,
                 "menu, exec: the context menu of the folder's background");
    verb_ =
        app.add_option("--verb", words_.verb, "exec: the entry with this verb")->type_name("VERB");
    caption_ =
        app.add_option("--caption", words_.caption, "exec: the entry shown with this caption")
            ->type_name("TEXT");
    size_ = app.add_option("--size", words_.size, "thumbnail: the square asked for (default 256)")
                ->type_name("N");
    output_ = app.add_option("--output", words_.output, "thumbnail: the PNG file or directory")
                  ->type_name("FILE");
    app.add_option("--title", words_.title, "the dialogs: the dialog window's title")
        ->type_name("TITLE");
    app.add_option("--name", words_.name, "save-dialog: the new file's name")->type_name("NAME");
    app.add_option("--count", words_.count, "watch: end after N notifications")->type_name("N");
    app.add_option("--listen", words_.listen, "serve: the loopback address and port")
        ->type_name("ADDRESS:PORT");
    app.add_option("--max-upload", words_.max_upload,
                   "serve: the most one upload may hold, in MiB (default 1024)")
        ->type_name("MIB");
    sort_ = app.add_option("--sort", words_.sort,
                           "ls: sort by the column of this title, as a click on its header does")
                ->type_name("COLUMN");
    app.add_flag("--descending", words_.descending, "ls: sort the other way round");
    app.add_flag("--all-columns", words_.all_columns,
                 "ls: also the columns the view hides by default");
    app.add_flag("--parsing-names", words_.parsing_names, "ls: also each item's parsing name");
    app.add_flag("--icons", words_.icons, "ls: also each item's icon location and thumbnail");

    program_.AddSection(
        "Environment",
        {{"TARN_REGISTRY_MACHINE",
          "the machine registry file, which holds the namespace's registration (default: the "
          "install's own etc/tarn/registry.reg when that folder exists, else "
          "/etc/tarn/registry.reg)"},
         {"TARN_REGISTRY_USER",
          "the current user's registry file, which holds the service's endpoint and security "
          "under HKEY_CURRENT_USER\\Software\\Venmark\\Tarn (default: "
          "$XDG_CONFIG_HOME/tarn/registry.reg, else ~/.config/tarn/registry.reg)"},
         {"NTLM_USER_FILE",
          "the DOMAIN:user:password file whose first account signs in to the service"},
         {"TARN_SYSTEM_FOLDER", "the system folder, where the picker host lives"},
         {"NO_COLOR", "set and not empty: no colour unless --color asks for it"},
         {"TARN_DEBUG_OUTPUT",
          "\"stderr\" shows the debugger output of the module and of the emulator's "
          "checks, which say why a folder came out empty"}});
    program_.SetFailureMeaning("a shell interface answered a failure (--verbose shows its code)");
    program_.AddExitStatus(kExitUnreadableFolder,
                           "a folder could not be read: its data source failed (--verbose shows "
                           "the code and the call)");
  }

  command_line::Program& program() { return program_; }
  const Words& words() const { return words_; }

  // Which options of the program's command line were given, for the shell to refuse.
  bool ProgramOptionGiven() const {
    // The options that keep a string are asked for their count, so one given an empty value is
    // noticed too. --json is left out on purpose, since a shell line may carry it.
    for (const CLI::Option* option : {color_, endpoint_, security_, host_, namespace_}) {
      if (option->count() != 0) return true;
    }
    // These two are flags stored as bool, so the value already says whether they were given.
    return words_.json_lines || words_.verbose;
  }
  bool DepthGiven() const { return depth_->count() != 0; }
  // Turns "given" into an optional: --verb with an empty text arrives as an empty string, not as
  // nullopt, and the action parser can tell the two apart.
  ActionOptions Actions() const {
    return {words_.background, verb_->count() != 0 ? std::optional(words_.verb) : std::nullopt,
            caption_->count() != 0 ? std::optional(words_.caption) : std::nullopt};
  }
  std::optional<std::string> Size() const {
    return size_->count() != 0 ? std::optional(words_.size) : std::nullopt;
  }
  std::optional<std::string> Output() const {
    return output_->count() != 0 ? std::optional(words_.output) : std::nullopt;
  }
  // True when at least one option of ls was given, for ParseBrowseCommand to refuse it on tree and
  // stat.
  bool ListingOptionGiven() const {
    return sort_->count() != 0 || words_.descending || words_.all_columns ||
           words_.parsing_names || words_.icons;
  }
  bool ColorGiven() const { return color_->count() != 0; }
  bool EndpointGiven() const { return endpoint_->count() != 0; }
  bool SecurityGiven() const { return security_->count() != 0; }
  bool HostGiven() const { return host_->count() != 0; }
  bool NamespaceGiven() const { return namespace_->count() != 0; }

 private:
  command_line::Program program_;
  Words words_;
  CLI::Option* color_;
  CLI::Option* endpoint_;
  CLI::Option* security_;
  CLI::Option* host_;
  CLI::Option* namespace_;
  CLI::Option* depth_;
  CLI::Option* verb_;
  CLI::Option* caption_;
  CLI::Option* size_;
  CLI::Option* output_;
  CLI::Option* sort_;
};

// Accepts decimal digits alone. "3x" fails because parsing stops before the x, "-1" because an
// unsigned number takes no sign, "0" by the last test, and a number too large for unsigned through
// ec. Use depth only after true: for "3x" it already holds 3.
bool ParseDepth(const std::string& text, unsigned& depth, std::string& error) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), depth);
  if (ec != std::errc{} || end != text.data() + text.size() || depth == 0) {
    error = "--depth needs a whole number of at least 1, not \"" + text + "\"";
    return false;
  }
  return true;
}

// The browsing command named by the first positional word (ls, tree, stat), paths taken from
// `base`.
std::optional<Command> ParseBrowseCommand(const Parser& parser, const ItemPath& base,
                                          bool in_shell, std::string& error) {
  // The callers have made sure that there is a first word; front() on an empty list would be
  // undefined.
  const std::vector<std::string>& positional = parser.words().positional;
  const std::string& name = positional.front();
  // A view into the parser's own list, valid as long as the parser lives.
  std::span<const std::string> args(positional.begin() + 1, positional.end());
  const ActionOptions actions = parser.Actions();
  // Comes first because thumbnail is the command that takes --size and --output; past this point
  // either of them is an error.
  if (name == "thumbnail") {
    return ParseThumbnailCommand(args, parser.Size(), parser.Output(), base, error);
  }
  if (parser.Size() || parser.Output()) {
    error = "--size and --output belong to thumbnail";
    return std::nullopt;
  }
  // Has to come before the general refusal of --background, --verb and --caption below. The action
  // parser decides which of its commands takes which, so "rm /a --verb x" gets a more exact
  // message than "ls --verb x".
  if (IsActionCommand(name)) {
    if (parser.DepthGiven()) {
      error = "--depth belongs to tree";
      return std::nullopt;
    }
    return ParseActionCommand(name, args, actions, base, error);
  }
  if (actions.background || actions.verb || actions.caption) {
    error = "--background, --verb and --caption belong to menu and exec";
    return std::nullopt;
  }
  // in_shell is handed on to the transfer parser, which is told whether the line was typed in the
  // shell or given to the program.
  if (IsTransferCommand(name)) {
    if (!parser.DepthGiven()) return ParseTransferCommand(name, args, base, in_shell, error);
    error = "--depth belongs to tree";
    return std::nullopt;
  }
  Command command;
  if (name == "ls") {
    command.kind = CommandKind::kList;
  } else if (name == "tree") {
    command.kind = CommandKind::kTree;
  } else if (name == "stat") {
    command.kind = CommandKind::kStat;
  } else {
    // Names that no branch claims end here, for the program's command line as well as for the
    // shell.
    error = "unknown command \"" + name + "\"";
    return std::nullopt;
  }
  // One argument at most for ls, tree and stat. Without one, ls and tree resolve an empty text
  // against base; stat is refused just below.
  if (args.size() > 1) {
    error = name + " takes one PATH, not also \"" + args[1] + "\"";
    return std::nullopt;
  }
  if (command.kind == CommandKind::kStat && args.empty()) {
    error = "stat needs a PATH";
    return std::nullopt;
  }
  command.path = ResolveItemPath(platform::Utf8ToUtf16(args.empty() ? "" : args[0]), base);
  // The empty path is the namespace root itself, which "stat /" would lead to. This can be tested
  // only after resolving, since the text given was not empty.
  if (command.kind == CommandKind::kStat && command.path.empty()) {
    error = "stat needs a PATH below the namespace root";
    return std::nullopt;
  }
  if (parser.DepthGiven()) {
    if (command.kind != CommandKind::kTree) {
      error = "--depth belongs to tree";
      return std::nullopt;
    }
    // Left without a value until ParseDepth succeeds; command.depth is set only then, so a tree
    // without --depth keeps the default of Command.
    unsigned depth;
    if (!ParseDepth(parser.words().depth, depth, error)) return std::nullopt;
    command.depth = depth;
  }
  if (parser.ListingOptionGiven()) {
    if (command.kind != CommandKind::kList) {
      error = "--sort, --descending, --all-columns, --parsing-names and --icons belong to ls";
      return std::nullopt;
    }
    const Words& words = parser.words();
    // --sort with an empty text counts as given, and so is refused for tree, but for ls it leaves
    // sort_column as it was.
    if (!words.sort.empty()) command.listing.sort_column = platform::Utf8ToUtf16(words.sort);
    command.listing.descending = words.descending;
    command.listing.all_columns = words.all_columns;
    command.listing.parsing_names = words.parsing_names;
    command.listing.icons = words.icons;
  }
  return command;
}

// open-dialog PATH, save-dialog --name NAME FOLDER, watch FOLDER.
std::optional<Command> ParseApplicationCommand(const Parser& parser, std::string& error) {
  // Called for the three names open-dialog, save-dialog and watch only. The choice of kind below
  // relies on that: whatever is not one of the dialogs becomes watch.
  const Words& words = parser.words();
  const std::string& name = words.positional.front();
  Command command;
  command.kind = name == "open-dialog"   ? CommandKind::kOpenDialog
                 : name == "save-dialog" ? CommandKind::kSaveDialog
                                         : CommandKind::kWatch;
  const bool dialog = command.kind != CommandKind::kWatch;
  // Exactly two words: the command's name and its one path.
  if (words.positional.size() != 2) {
    error = name + " takes one " + (command.kind == CommandKind::kOpenDialog ? "PATH" : "FOLDER");
    return std::nullopt;
  }
  // --title goes with both dialogs, --count with watch and --name with save-dialog. So "watch
  // --title X /docs" and "open-dialog --name b.txt /a.txt" are refused here.
  if (parser.DepthGiven() || (words.title && !dialog) || (words.count && dialog) ||
      (words.name && command.kind != CommandKind::kSaveDialog)) {
    error = name + " takes none of the other commands' options";
    return std::nullopt;
  }
  // Resolved with an empty base, the namespace root, as these commands have no current folder to
  // start from.
  command.path = ResolveItemPath(platform::Utf8ToUtf16(words.positional[1]), {});
  // The root is a folder, so it cannot be the file to open; save-dialog and watch do accept it.
  if (command.kind == CommandKind::kOpenDialog && command.path.empty()) {
    error = "open-dialog needs a file below the namespace root";
    return std::nullopt;
  }
  if (command.kind == CommandKind::kSaveDialog) {
    // An empty name is refused like a missing one, so command.name comes from a text that is not
    // empty.
    if (!words.name || words.name->empty()) {
      error = "save-dialog needs --name NAME";
      return std::nullopt;
    }
    command.name = platform::Utf8ToUtf16(*words.name);
  }
  if (words.title) command.title = platform::Utf8ToUtf16(*words.title);
  if (words.count) {
    unsigned count;
    auto [end, ec] = std::from_chars(words.count->data(), words.count->data() + words.count->size(), count);
    // The same rules as in ParseDepth: the whole text must be digits, fit in unsigned and not be
    // 0. Leaving --count out is how a watch without a limit is asked for.
    if (ec != std::errc{} || end != words.count->data() + words.count->size() || count == 0) {
      error = "--count needs a whole number of at least 1, not \"" + *words.count + "\"";
      return std::nullopt;
    }
    command.count = count;
  }
  return command;
}

bool ParseClsid(const std::string& text, GUID& clsid, std::string& error) {
  // A negative HRESULT is a failure. The text needs the braces, as in the example of the message.
  if (IIDFromString(platform::Utf8ToUtf16(text).c_str(), &clsid) < 0) {
    error = "--namespace needs a class id such as {0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}, not \"" +
            text + "\"";
    return false;
  }
  return true;
}

// The address must be one the module can call: net.tcp, with a host.
bool ParseEndpoint(const std::string& text, std::string& endpoint, std::string& error) {
  constexpr std::string_view kScheme = "net.tcp://";
  if (!text.starts_with(kScheme) || text.size() == kScheme.size() || text[kScheme.size()] == '/') {
    error = "--endpoint needs a net.tcp address such as " + std::string(kDefaultEndpoint) +
            ", not \"" + text + "\"";
    return false;
  }
  endpoint = text;
  return true;
}

// The options that hold for the whole run.
bool ParseRunOptions(const Parser& parser, Invocation& invocation, std::string& error) {
  // Stops at the first option that does not hold. By then invocation may be partly filled, so the
  // caller drops it on false.
  const Words& words = parser.words();
  if (words.json && words.json_lines) {
    error = "--json and --json-lines exclude each other";
    return false;
  }
  // --json-lines implies json, so json alone tells whether the output is JSON and json_lines only
  // which form it takes.
  invocation.output.json = words.json || words.json_lines;
  invocation.output.json_lines = words.json_lines;
  invocation.output.verbose = words.verbose;
  // Asked only when the option was given: an absent one leaves an empty string, which ParseChoice
  // would refuse. Skipping it keeps the default that Invocation starts with.
  if (parser.ColorGiven() &&
      !ParseChoice("--color", words.color, kColors, invocation.output.color, error))
    return false;
  if (parser.HostGiven() && !ParseChoice("--host", words.host, kHosts, invocation.host, error))
    return false;
  if (parser.NamespaceGiven()) {
    // Parsed into a local and copied after the check, so a refused text never reaches invocation.
    // The endpoint and the security below go the same way.
    GUID clsid;
    if (!ParseClsid(words.namespace_clsid, clsid, error)) return false;
    invocation.namespace_clsid = clsid;
  }
  if (parser.EndpointGiven()) {
    std::string endpoint;
    if (!ParseEndpoint(words.endpoint, endpoint, error)) return false;
    invocation.service.endpoint = endpoint;
  }
  if (parser.SecurityGiven()) {
    ServiceSecurity security;
    if (!ParseChoice("--security", words.security, kSecurities, security, error)) return false;
    invocation.service.security = security;
  }
  return true;
}

}  // namespace

std::string_view HostName(HostKind host) {
  // Looks the word up in the table that --host is parsed with, so a name printed is one the option
  // accepts. A value without an entry gives an empty view.
  for (const Choice<HostKind>& choice : kHosts) {
    if (choice.value == host) return choice.word;
  }
  return {};
}

std::optional<Invocation> ParseCommandLine(std::span<const std::string> args, std::string& error) {
  Parser parser;
  Invocation invocation;
  // Help and version return before the run options are checked, so a wrong --host value beside
  // --help does not get in the way. For a usage error, Parse is given error to fill.
  switch (parser.program().Parse(args, error)) {
    case command_line::Program::Outcome::kHelp:
      invocation.command.kind = CommandKind::kHelp;
      return invocation;
    case command_line::Program::Outcome::kVersion:
      invocation.command.kind = CommandKind::kVersion;
      return invocation;
    case command_line::Program::Outcome::kUsageError:
      return std::nullopt;
    case command_line::Program::Outcome::kRun:
      break;
  }
  // Done before the command is looked at, so a wrong run option is reported ahead of a missing or
  // unknown command.
  if (!ParseRunOptions(parser, invocation, error)) return std::nullopt;
  const std::vector<std::string>& positional = parser.words().positional;
  // Reached for an empty line and for one with options alone, such as "--json". The front() below
  // needs this check.
  if (positional.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  const std::string& name = positional.front();
  // These stand alone and have no parser of their own. The run options are already in invocation,
  // so "shell --host explorer" keeps its host.
  if (name == "help" || name == "shell" || name == "config") {
    if (positional.size() > 1 || parser.DepthGiven()) {
      error = name + " takes no arguments";
      return std::nullopt;
    }
    invocation.command.kind = name == "help"    ? CommandKind::kHelp
                              : name == "shell" ? CommandKind::kShell
                                                : CommandKind::kConfig;
    return invocation;
  }
  // ParseServeCommand receives both as optionals, so it can tell a value left out from an empty
  // one.
  if (name != "serve" && (parser.words().listen || parser.words().max_upload)) {
    error = "--listen and --max-upload belong to serve";
    return std::nullopt;
  }
  // subspan(1) drops the command's name. A name not listed here goes to ParseBrowseCommand with
  // the root as base, and an unknown one is refused there.
  auto command =
      name == "open-dialog" || name == "save-dialog" || name == "watch"
          ? ParseApplicationCommand(parser, error)
      : name == "serve" ? ParseServeCommand(std::span(positional).subspan(1), parser.words().listen,
                                            parser.words().max_upload, error)
      : name == "junction" ? ParseJunctionCommand(std::span(positional).subspan(1), error)
                           : ParseBrowseCommand(parser, {}, false, error);
  if (!command) return std::nullopt;
  // An application shows the dialogs, and the namespace answers it as one.
  const bool dialog =
      command->kind == CommandKind::kOpenDialog || command->kind == CommandKind::kSaveDialog;
  // Only a default: "open-dialog --host explorer /a.txt" still announces explorer.
  if (dialog && !parser.HostGiven())
    invocation.host = HostKind::kApplication;
  invocation.command = std::move(*command);
  return invocation;
}

std::optional<Command> ParseShellCommand(std::span<const std::string> words,
                                         const ItemPath& current, bool& json, std::string& error) {
  // A new Parser for each line, so no option of an earlier line carries over into this one.
  Parser parser;
  const command_line::Program::Outcome outcome = parser.program().Parse(words, error);
  if (outcome == command_line::Program::Outcome::kUsageError) return std::nullopt;
  // --help and --version end here too, as their outcome is not kRun; inside the shell they get the
  // same message as an option of the program.
  if (outcome != command_line::Program::Outcome::kRun || parser.ProgramOptionGiven()) {
    error =
        "only --json, --depth and the options of ls are taken here; the other options belong to "
        "the program's command line";
    return std::nullopt;
  }
  if (parser.words().positional.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  // Set before the command itself is checked, so json changes even if the command is then refused.
  // The refusals above leave the caller's value alone.
  json = parser.words().json;
  // Paths start from the shell's current folder. Commands that ParseCommandLine hands to other
  // parsers, such as serve and watch, have no branch on this way.
  return ParseBrowseCommand(parser, current, true, error);
}

std::string HelpText() {
  // Built from the same Parser that reads the lines, so the help shows the options that are really
  // accepted. The temporary lives until the returned string is made.
  return Parser().program().Help();
}

std::string VersionText() {
  return Parser().program().Version();
}

int UsageError(const std::string& message) {
  return Parser().program().UsageError(message);
}

}  // namespace emulator
