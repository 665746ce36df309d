#include "emulator/interactive_shell.h"

#include "emulator/action_commands.h"
#include "emulator/command_line.h"
#include "emulator/commands.h"
#include "platform/text.h"
#include "platform/window.h"

namespace emulator {
namespace {

constexpr char kShellHelp[] =
    "Commands:\n"
    "  cd [PATH]               go to a folder (the namespace root without PATH)\n"
    "  up                      go to the parent folder\n"
    "  pwd                     show the current folder\n"
    "  ls [PATH]               list a folder\n"
    "  tree [PATH] [--depth N] list a folder and everything below it\n"
    "  stat PATH               show everything the namespace says about an item\n"
    "  menu PATH...            show the items' context menu (--background FOLDER: its own)\n"
    "  exec PATH... --verb VERB | --caption TEXT\n"
    "                          choose an entry of the items' context menu\n"
    "  rename PATH NEWNAME     rename an item in place\n"
    "  rm PATH...              delete the items\n"
    "  mkdir PARENT [NAME]     make a new folder, named NAME when given\n"
    "  cp SOURCE... DEST       copy local files into the folder DEST, or items out into the\n"
    "                          local folder DEST\n"
    "  mv SOURCE... DEST       the same as a move\n"
    "  copy PATH...            put items on the clipboard to be copied\n"
    "  cut PATH...             put items on the clipboard to be moved\n"
    "  paste [FOLDER]          paste the clipboard into a folder (the current one)\n"
    "  help                    show this text\n"
    "  exit                    end the session (so does Ctrl-D)\n"
    "PATH is relative to the current folder unless it starts with \"/\"; \"..\" is the parent.\n"
    "Quote names with spaces: stat \"read me.txt\". Add --json to a command for JSON.\n"
    "Ctrl-C stops a running command.\n";

constexpr const char* kShellCommands[] = {"cd",   "copy",   "cp",   "cut",   "exec", "exit",
                                          "help", "ls",     "menu", "mkdir", "mv",   "paste",
                                          "pwd",  "rename", "rm",   "stat",  "tree", "up"};

// A name as one word of a command line.
std::string EscapeWord(std::string_view name) {
  std::string word;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '\\' || c == '"' || c == '\'') word += '\\';
    word += c;
  }
  return word;
}

void DispatchPostedMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

class Shell {
 public:
  Shell(NamespaceSession& session, std::ostream& out, std::ostream& err,
        const ShellOptions& options)
      : session_(session), out_(out), err_(err), options_(options) {}

  // Runs one line; answers false when the session ends.
  bool Run(const std::string& line) {
    auto words = SplitWords(line);
    if (!words) {
      err_ << "a quote is not closed\n";
      return true;
    }
    if (words->empty()) return true;
    const std::string& name = words->front();
    if (name == "exit" || name == "quit") return false;
    if (name == "help") {
      out_ << kShellHelp;
    } else if (name == "pwd") {
      out_ << platform::Utf16ToUtf8(FormatItemPath(current_)) << '\n';
    } else if (name == "up") {
      if (current_.empty()) {
        err_ << "already at the namespace root\n";
      } else {
        current_.pop_back();
      }
    } else if (name == "cd") {
      ChangeFolder(*words);
    } else {
      RunBrowse(*words);
    }
    return true;
  }

  const ItemPath& current() const { return current_; }

  std::string Prompt() const {
    return "tarn:" + platform::Utf16ToUtf8(FormatItemPath(current_)) + "> ";
  }

 private:
  void ChangeFolder(const std::vector<std::string>& words) {
    if (words.size() > 2) {
      err_ << "cd takes one PATH\n";
      return;
    }
    ItemPath target =
        words.size() == 1 ? ItemPath{} : ResolveItemPath(platform::Utf8ToUtf16(words[1]), current_);
    // A folder is entered by opening it, which also proves that the path names a folder.
    Listing listing;
    Failure failure = session_.List(target, listing);
    if (failure) {
      ReportFailure("cd " + platform::Utf16ToUtf8(FormatItemPath(target)), failure, Output(false));
      return;
    }
    current_ = std::move(target);
  }

  void RunBrowse(const std::vector<std::string>& words) {
    bool json = false;
    std::string error;
    auto command = ParseShellCommand(words, current_, json, error);
    if (!command) {
      err_ << error << "; try help\n";
      return;
    }
    if (IsActionCommand(command->kind)) {
      if (options_.actions == nullptr) {
        err_ << "this shell carries out no actions\n";
        return;
      }
      RunActionCommand(*command, *options_.actions, Output(json || options_.json));
      return;
    }
    RunBrowseCommand(*command, session_, Output(json || options_.json));
  }

  CommandOutput Output(bool json) const {
    return {out_, err_, json, options_.json_lines, options_.style, options_.interrupted};
  }

  NamespaceSession& session_;
  std::ostream& out_;
  std::ostream& err_;
  const ShellOptions& options_;
  ItemPath current_;
};

}  // namespace

std::optional<std::vector<std::string>> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      in_word = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote != 0) return std::nullopt;
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> CompleteShellWord(NamespaceSession& session, const ItemPath& current,
                                           std::string_view before, std::string_view word) {
  std::vector<std::string> completions;
  if (before.find_first_not_of(" \t\"'") == std::string_view::npos) {
    for (const char* command : kShellCommands) {
      if (std::string_view(command).starts_with(word)) completions.emplace_back(command);
    }
    return completions;
  }
  // A word begun inside quotes comes without its quote, which `before` ends in; its names are
  // written as they are, and a file's closes the quote. Otherwise blanks and quotes are escaped.
  const char quote = !SplitWords(before) ? before.back() : '\0';
  auto text_of = [quote](std::string_view typed) {
    if (quote != '\0') return std::string(typed);
    auto words = SplitWords(typed);
    return words && words->size() == 1 ? words->front() : std::string(typed);
  };
  size_t slash = word.rfind('/');
  std::string_view folder_word = slash == std::string_view::npos ? "" : word.substr(0, slash + 1);
  const std::string start = text_of(word.substr(folder_word.size()));
  Listing listing;
  if (session.List(ResolveItemPath(platform::Utf8ToUtf16(text_of(folder_word)), current), listing))
    return completions;
  for (const ItemSummary& item : listing.items) {
    std::string name = platform::Utf16ToUtf8(item.name);
    if (!name.starts_with(start)) continue;
    std::string completion(folder_word);
    completion += quote != '\0' ? name : EscapeWord(name);
    if (item.folder) {
      completion += '/';
    } else if (quote != '\0') {
      completion += quote;
    }
    completions.push_back(std::move(completion));
  }
  return completions;
}

int RunShell(NamespaceSession& session, LineReader& reader, std::ostream& out, std::ostream& err,
             const ShellOptions& options) {
  Shell shell(session, out, err, options);
  reader.SetCompleter([&session, &shell](std::string_view before, std::string_view word) {
    return CompleteShellWord(session, shell.current(), before, word);
  });
  for (;;) {
    DispatchPostedMessages();
    if (options.interrupted != nullptr) options.interrupted->store(false);
    auto line = reader.ReadLine(shell.Prompt());
    if (!line) break;
    if (!shell.Run(*line)) break;
    out.flush();
  }
  reader.SetCompleter(nullptr);
  return kExitSuccess;
}

}  // namespace emulator
