// Where the interactive shell's command lines come from.
#pragma once

#include <atomic>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// Completes the word being typed: answers the words it may become, given the text before it.
using Completer =
    std::function<std::vector<std::string>(std::string_view before, std::string_view word)>;

class LineReader {
 public:
  virtual ~LineReader() = default;

  // The next line without its line feed; nullopt at the end of the input. A line given up with
  // Ctrl-C answers the empty line.
  virtual std::optional<std::string> ReadLine(const std::string& prompt) = 0;

  // Offers completions on Tab where the reader edits lines; others ignore it.
  virtual void SetCompleter(Completer) {}
};

// Lines from a terminal, with line editing and a history kept in `history_file` (not kept when
// empty) between sessions. `interrupted` is the flag the program's Ctrl-C handler sets: a line
// given up with Ctrl-C comes back empty instead of ending the input.
class EditLineReader : public LineReader {
 public:
  EditLineReader(std::string history_file, const std::atomic<bool>& interrupted);
  ~EditLineReader() override;
  std::optional<std::string> ReadLine(const std::string& prompt) override;
  // One completer for the process: the terminal has one line editor.
  void SetCompleter(Completer completer) override;

 private:
  std::string history_file_;
  const std::atomic<bool>& interrupted_;
};

// Lines from a stream that is not a terminal (a pipe, a file, a test), without prompts.
class StreamLineReader : public LineReader {
 public:
  explicit StreamLineReader(std::istream& in) : in_(in) {}
  std::optional<std::string> ReadLine(const std::string& prompt) override;

 private:
  std::istream& in_;
};

// Where the shell's history lives: $XDG_STATE_HOME/tarn/shell_history, else
// ~/.local/state/tarn/shell_history; empty when neither can be found. Creates the folder.
std::string DefaultHistoryFile();

}  // namespace emulator
