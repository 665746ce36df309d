// Every program's command line, in one style: the --help text, --version, the usage errors and
// the exit statuses, on CLI11.
//
// A program names itself and describes what its help shows, adds its options to app(), and
// hands over its arguments:
//
//   command_line::Program program("tarn-sample-workspace", "[OPTION]... DIR",
//                                 "Makes the sample workspace in DIR.");
//   program.app().add_flag("--force", force, "add it to a folder that holds other files");
//   program.app().add_option("DIR", folder);
//   if (std::optional<int> status = program.Handle(argc, argv)) return *status;
//
// -h/--help prints Help() and --version prints Version(), on standard output with status 0;
// they win over any other mistake but a missing value. A usage error prints
// "NAME: MESSAGE" and "Try 'NAME --help'." on standard error with status 2. An unknown option,
// an option without its value and a word that no argument takes each have their own message.
// Options may stand anywhere before "--"; a value is the next word or follows "=".
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace command_line {

// Exit statuses, the same in every program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the program could not do what it was asked
inline constexpr int kExitUsage = 2;    // the command line was wrong

// One line of a list in the help: a command's form, an environment variable, ...
struct Entry {
  std::string name;
  std::string text;  // wrapped to the width of the help
};

class Program {
 public:
  // `usage` follows the name on the "Usage:" line; `summary` is the line below it.
  Program(std::string name, std::string usage, std::string summary);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Where the program adds its options and positional arguments. Give each option that takes
  // a value a type_name(), the word the help shows for the value ("URL", "KIND").
  CLI::App& app() { return app_; }
  const CLI::App& app() const { return app_; }

  // What the help shows, in this order: the commands, notes, the options, sections (such as
  // "Environment"), and the exit statuses.
  void AddCommand(std::string form, std::string text);
  void AddNote(std::string text);
  void AddSection(std::string title, std::vector<Entry> entries);
  // What exit status 1 means ("the service could not start"); the help lists it with 0 and 2.
  void SetFailureMeaning(std::string when);
  // A status of the program's own, after 2 in the help.
  void AddExitStatus(int status, std::string meaning);

  enum class Outcome { kRun, kHelp, kVersion, kUsageError };
  // Parses `args` (the words after the program's name). kUsageError sets `error` to one line.
  Outcome Parse(std::span<const std::string> args, std::string& error);

  // Parses and does what --help, --version and a usage error ask: answers the exit status then,
  // nullopt when the program should go on.
  std::optional<int> Handle(int argc, const char* const* argv);

  // Writes "NAME: MESSAGE" and the pointer to --help to standard error; answers kExitUsage.
  int UsageError(const std::string& message) const;

  const std::string& name() const { return name_; }
  std::string Help() const;
  std::string Version() const;

 private:
  std::string name_;
  std::string usage_;
  std::string summary_;
  std::vector<Entry> commands_;
  std::vector<std::string> notes_;
  std::vector<std::pair<std::string, std::vector<Entry>>> sections_;
  std::string failure_meaning_;
  std::vector<Entry> own_exit_statuses_;
  CLI::App app_;
  bool help_ = false;
  bool version_ = false;
};

}  // namespace command_line
