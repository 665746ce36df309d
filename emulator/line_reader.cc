#include "emulator/line_reader.h"

#include <editline/readline.h>
#include <langinfo.h>

#include <clocale>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace emulator {
namespace {

constexpr int kHistoryLines = 1000;

// The editor calls back through plain functions; the completer and its answers live here.
Completer completer;
std::vector<std::string> completions;

char* NextCompletion(const char*, int state) {
  static size_t next;
  if (state == 0) next = 0;
  return next < completions.size() ? strdup(completions[next++].c_str()) : nullptr;
}

char** Complete(const char* word, int start, int) {
  rl_attempted_completion_over = 1;  // no file names: the words are the namespace's
  completions = completer(std::string_view(rl_line_buffer, start), word);
  // A folder goes on with its children; anything else ends the word.
  bool all_folders = std::all_of(completions.begin(), completions.end(),
                                 [](const std::string& c) { return c.ends_with('/'); });
  rl_completion_append_character = all_folders && !completions.empty() ? '\0' : ' ';
  return rl_completion_matches(word, NextCompletion);
}

// The line editor reads keystrokes in the locale's character set, and in the C locale it drops
// every byte beyond ASCII: the user's locale, and UTF-8 where that has another character set
// (names are UTF-8 on this platform whatever the locale says).
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

EditLineReader::EditLineReader(std::string history_file, const std::atomic<bool>& interrupted)
    : history_file_(std::move(history_file)), interrupted_(interrupted) {
  UseUtf8Locale();
  // The shell's own handler decides what Ctrl-C does.
  rl_catch_signals = 0;
  using_history();
  stifle_history(kHistoryLines);
  if (!history_file_.empty()) read_history(history_file_.c_str());
}

void EditLineReader::SetCompleter(Completer new_completer) {
  completer = std::move(new_completer);
  // Words are split at blanks only; a name's own blanks are escaped with a backslash.
  static char word_breaks[] = " \t";
  rl_completer_word_break_characters = word_breaks;
  rl_attempted_completion_function = completer ? Complete : nullptr;
}

EditLineReader::~EditLineReader() {
  if (!history_file_.empty()) write_history(history_file_.c_str());
}

std::optional<std::string> EditLineReader::ReadLine(const std::string& prompt) {
  char* line = readline(prompt.c_str());
  if (line == nullptr) {
    // Ctrl-C interrupts the terminal read, which the editor reports as the end of input.
    if (!interrupted_.load()) return std::nullopt;
    std::fputs("\n", stdout);
    return std::string();
  }
  std::string text(line);
  std::free(line);
  if (text.find_first_not_of(" \t") != std::string::npos) add_history(text.c_str());
  return text;
}

std::optional<std::string> StreamLineReader::ReadLine(const std::string&) {
  std::string line;
  if (!std::getline(in_, line)) return std::nullopt;
  return line;
}

std::string DefaultHistoryFile() {
  std::filesystem::path folder;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
    folder = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folder = std::filesystem::path(home) / ".local" / "state";
  } else {
    return {};
  }
  folder /= "tarn";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return error ? std::string() : (folder / "shell_history").string();
}

}  // namespace emulator
