/*
 * Turns the five shell action commands, menu, exec, rename, rm and mkdir, from command-line words
 * into a Command, and renders what running one produced. ParseActionCommand checks options and
 * arguments, and RunActionCommand then hands the Command to the runner for its kind. MenuReport
 * and OutcomeReport build structured values, while MenuText and the outcome text give the readable
 * form. PrintOutcome chooses between the two forms and derives the exit code. Nothing here keeps
 * mutable state between calls.
 */
#include "emulator/action_commands.h"

#include <cstdio>

#include "platform/change_notify.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace emulator {
namespace {

// Matching is exact and case-sensitive. A word added here also needs its own branch in
// ParseActionCommand, since names not listed there become kMakeFolder.
constexpr std::string_view kActionCommands[] = {"menu", "exec", "rename", "rm", "mkdir"};

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

std::string Hex(HRESULT hr) {
  char text[16];
  // The cast gives %X the unsigned argument it expects, so a failure such as E_INVALIDARG prints
  // as 0x80070057. That takes ten characters and a terminator, which fits the buffer.
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// The words shells use for the events a namespace announces.
std::string EventName(LONG event) {
  struct Name {
    LONG event;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {SHCNE_RENAMEITEM, "renamed item"}, {SHCNE_CREATE, "created item"},
      {SHCNE_DELETE, "deleted item"},     {SHCNE_MKDIR, "created folder"},
      {SHCNE_RMDIR, "removed folder"},    {SHCNE_UPDATEDIR, "updated folder"},
      {SHCNE_UPDATEITEM, "updated item"}, {SHCNE_RENAMEFOLDER, "renamed folder"},
  };
  for (const Name& name : kNames) {
    // SHCNE_INTERRUPT is a flag that can accompany an event, so it is masked off before comparing.
    // The comparison is for equality, so a value combining several events matches no row.
    if ((event & ~SHCNE_INTERRUPT) == name.event) return name.name;
  }
  // The fallback prints the value unmasked, so the interrupt flag stays visible in the hex.
  return "event " + Hex(event);
}

// Converts an entry depth first, so nested menus become nested records. A leaf still gets a
// submenu field, holding an empty list.
Value EntryValue(const MenuEntryShown& entry) {
  std::vector<Value> submenu;
  for (const MenuEntryShown& sub : entry.submenu) submenu.push_back(EntryValue(sub));
  return Value::Record({
      {"caption", "caption", Value::Text(entry.caption)},
      {"verb", "verb", Value::Text(entry.verb)},
      {"help", "help", Value::Text(entry.help)},
      {"offset", "offset", Value::Number(entry.offset)},
      {"separator", "separator", Value::Flag(entry.separator)},
      {"default", "default", Value::Flag(entry.is_default)},
      {"disabled", "disabled", Value::Flag(entry.disabled)},
      {"checked", "checked", Value::Flag(entry.checked)},
      {"radio", "radio", Value::Flag(entry.radio)},
      {"barBreak", "bar break", Value::Flag(entry.bar_break)},
      {"bitmap", "bitmap", Value::Flag(entry.bitmap)},
      {"submenu", "submenu", Value::List(std::move(submenu))},
  });
}

// One entry's line: its marks, the caption with its access key, and the verb it carries.
void AppendEntryText(const MenuEntryShown& entry, size_t depth, std::string& text) {
  // Each level indents by two spaces, so an entry two submenus down starts after four.
  std::string line(2 * depth, ' ');
  if (entry.bar_break) line += "| ";
  // A separator ends here: its caption, verb and other marks are not printed, though a bar break
  // before it is.
  if (entry.separator) {
    text += line + "--------\n";
    return;
  }
  // Each alternative is four characters wide, which keeps checked and unchecked captions aligned.
  // The radio flag shows only on a checked entry.
  line += entry.checked ? (entry.radio ? "(*) " : "[x] ") : "    ";
  line += entry.bitmap ? "[img] " : "";
  // The tab can be replaced after conversion because no byte of a multibyte UTF-8 character equals
  // a tab.
  std::string caption = Utf8(entry.caption);
  // A tab in a caption parts it from its shortcut text.
  for (char& c : caption) c = c == '\t' ? ' ' : c;
  line += caption;
  if (!entry.submenu.empty()) line += " >";
  if (entry.is_default) line += "  (default)";
  if (entry.disabled) line += "  (disabled)";
  if (!entry.verb.empty()) line += "  [" + Utf8(entry.verb) + "]";
  text += line + '\n';
  // Children follow their parent's finished line, so the text reads in menu order.
  for (const MenuEntryShown& sub : entry.submenu) AppendEntryText(sub, depth + 1, text);
}

std::string OutcomeText(const Report& report, const ActionOutcome& outcome) {
  // Find is dereferenced unchecked, so the report must carry a "command" field, as those from
  // OutcomeReport do.
  std::string text =
      report.value.Find("command")->text() + (outcome.done ? "" : ": not done") + '\n';
  for (const Announcement& announcement : outcome.announced) {
    text += "  announced: " + EventName(announcement.event) + ' ' + Utf8(announcement.first);
    if (!announcement.second.empty()) text += " -> " + Utf8(announcement.second);
    text += '\n';
  }
  if (outcome.edited)
    text += "  the view opened the name for editing: " + Utf8(*outcome.edited) + '\n';
  text += "  now in the folder:";
  for (const ItemSummary& item : outcome.after.items)
    text += ' ' + Utf8(item.name) + (item.folder ? "/" : "");
  return text + (outcome.after.items.empty() ? " (nothing)\n" : "\n");
}

// The space goes in only once some text exists, so there is none at the front, and no paths give
// an empty string.
std::u16string Joined(const std::vector<ItemPath>& paths) {
  std::u16string text;
  for (const ItemPath& path : paths) text += (text.empty() ? u"" : u" ") + FormatItemPath(path);
  return text;
}

}  // namespace

bool IsActionCommand(std::string_view name) {
  for (std::string_view command : kActionCommands) {
    if (command == name) return true;
  }
  return false;
}

// Keep these kinds in step with the cases in RunActionCommand.
bool IsActionCommand(CommandKind kind) {
  return kind == CommandKind::kMenu || kind == CommandKind::kExec || kind == CommandKind::kRename ||
         kind == CommandKind::kRemove || kind == CommandKind::kMakeFolder;
}

// Expects a name that IsActionCommand accepts. On bad input it fills error and returns nullopt;
// error is left untouched on success.
std::optional<Command> ParseActionCommand(std::string_view name, std::span<const std::string> args,
                                          const ActionOptions& options, const ItemPath& base,
                                          std::string& error) {
  Command command;
  const std::string named(name);
  command.kind = name == "menu"     ? CommandKind::kMenu
                 : name == "exec"   ? CommandKind::kExec
                 : name == "rename" ? CommandKind::kRename
                 : name == "rm"     ? CommandKind::kRemove
                                    : CommandKind::kMakeFolder;
  const bool chooses = command.kind == CommandKind::kExec;
  const bool selects = chooses || command.kind == CommandKind::kMenu;
  if ((options.verb || options.caption) && !chooses) {
    error = "--verb and --caption belong to exec";
    return std::nullopt;
  }
  if (options.background && !selects) {
    error = "--background belongs to menu and exec";
    return std::nullopt;
  }
  // Equal has_value results mean both or neither were given, and exec takes exactly one.
  if (chooses && options.verb.has_value() == options.caption.has_value()) {
    error = "exec needs either --verb VERB or --caption TEXT";
    return std::nullopt;
  }
  command.background = options.background;
  if (options.verb) command.verb = platform::Utf8ToUtf16(*options.verb);
  if (options.caption) command.caption = platform::Utf8ToUtf16(*options.caption);

  // Counts the leading arguments that are paths. Rename and mkdir lower it to 1 so that their
  // second argument stays a plain name and is not resolved against base.
  size_t paths = args.size();
  if (command.kind == CommandKind::kRename) {
    if (args.size() != 2) {
      error = "rename needs a PATH and a NEWNAME";
      return std::nullopt;
    }
    paths = 1;
    command.name = platform::Utf8ToUtf16(args[1]);
  } else if (command.kind == CommandKind::kMakeFolder) {
    if (args.empty() || args.size() > 2) {
      error = "mkdir needs a PARENT folder and may take a NAME";
      return std::nullopt;
    }
    paths = 1;
    if (args.size() == 2) command.name = platform::Utf8ToUtf16(args[1]);
  } else if (command.background ? args.size() != 1 : args.empty()) {
    // Only menu and exec can get here with background set. For example, "menu --background" with
    // two folders is refused, while plain "rm" fails only without arguments.
    error = named + (command.background ? " --background takes one FOLDER" : " needs a PATH");
    return std::nullopt;
  }
  for (size_t i = 0; i < paths; ++i)
    command.paths.push_back(ResolveItemPath(platform::Utf8ToUtf16(args[i]), base));
  return command;
}

// Needs at least one path, which ParseActionCommand ensures. With background the first path is
// itself the folder and names stays empty; otherwise SplitSelection works out both.
Failure SelectionOf(const Command& command, ItemPath& folder, std::vector<std::u16string>& names) {
  names.clear();
  folder = command.paths.front();
  return command.background ? Failure() : SplitSelection(command.paths, folder, names);
}

int RunActionCommand(const Command& command, ShellActions& actions, const CommandOutput& output) {
  switch (command.kind) {
    case CommandKind::kMenu:
      return RunMenuCommand(command, actions, output);
    case CommandKind::kExec:
      return RunExecCommand(command, actions, output);
    case CommandKind::kRename:
      return RunRenameCommand(command, actions, output);
    case CommandKind::kRemove:
      return RunRemoveCommand(command, actions, output);
    case CommandKind::kMakeFolder:
      return RunMakeFolderCommand(command, actions, output);
    // Any other kind is reported as E_INVALIDARG.
    default:
      return ReportFailure("", Failure(E_INVALIDARG, u"not an action command"), output);
  }
}

Report MenuReport(const ItemPath& path, const MenuShown& menu) {
  std::vector<Value> entries;
  for (const MenuEntryShown& entry : menu.entries) entries.push_back(EntryValue(entry));
  return {ReportKind::kDetails,
          Value::Record({{"path", "path", Value::Text(FormatItemPath(path))},
                         {"queryResult", "query result",
                          Value::Number(menu.query_result, Hex(menu.query_result))},
                         {"entries", "entries", Value::List(std::move(entries))}})};
}

std::string MenuText(const MenuShown& menu) {
  std::string text;
  for (const MenuEntryShown& entry : menu.entries) AppendEntryText(entry, 0, text);
  // A failed query does not hide the entries; the note follows them. With no entries the note
  // stands alone, without the empty-menu text.
  if (FAILED(menu.query_result))
    text += "(the menu has more entries than the command ids the shell reserved)\n";
  return text.empty() ? "(an empty menu)\n" : text;
}

// A missing edit becomes None, distinct from an edited name that is empty. Items keep only their
// names, so the folder slashes in the text form must come from the outcome.
Report OutcomeReport(std::u16string what, const ActionOutcome& outcome) {
  std::vector<Value> announced;
  for (const Announcement& announcement : outcome.announced) {
    announced.push_back(Value::Record(
        {{"event", "event", Value::Text(platform::Utf8ToUtf16(EventName(announcement.event)))},
         {"first", "first", Value::Text(announcement.first)},
         {"second", "second", Value::Text(announcement.second)}}));
  }
  std::vector<Value> items;
  for (const ItemSummary& item : outcome.after.items) items.push_back(Value::Text(item.name));
  return {ReportKind::kDetails,
          Value::Record({{"command", "command", Value::Text(std::move(what))},
                         {"done", "done", Value::Flag(outcome.done)},
                         {"announced", "announced", Value::List(std::move(announced))},
                         {"edited", "edited",
                          outcome.edited ? Value::Text(*outcome.edited) : Value::None("(none)")},
                         {"items", "items", Value::List(std::move(items))}})};
}

// The report and the outcome must describe the same run. json_lines matters only when json is set,
// and the exit code follows done in either format.
int PrintOutcome(const Report& report, const ActionOutcome& outcome, const CommandOutput& output) {
  if (output.json) {
    output.out << (output.json_lines ? JsonLineOf(report.value) : JsonOf(report));
  } else {
    output.out << OutcomeText(report, outcome);
  }
  return outcome.done ? kExitSuccess : kExitFailure;
}

// Only paths are included, so a rename shows the item but not its new name.
std::string ActionContext(const Command& command) {
  const char* name = command.kind == CommandKind::kMenu     ? "menu"
                     : command.kind == CommandKind::kExec   ? "exec"
                     : command.kind == CommandKind::kRename ? "rename"
                     : command.kind == CommandKind::kRemove ? "rm"
                                                            : "mkdir";
  return std::string(name) + ' ' + Utf8(Joined(command.paths));
}

}  // namespace emulator
