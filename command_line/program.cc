#include "command_line/program.h"

#include <iostream>

#include "command_line/help_text.h"

namespace command_line {
namespace {

// A flag's value is its presence: "--json=yes" is a mistake. An option that takes a value,
// or names one in its option_text ("--color[=WHEN]"), is no such flag.
bool IsPlainFlag(const CLI::Option& option) {
  return option.get_expected_max() == 0 && option.get_option_text().empty();
}

// The option's names as the help shows them: "-h, --help", "--host KIND", "--color[=WHEN]".
std::string OptionForm(const CLI::Option& option) {
  std::string form;
  for (const std::string& name : option.get_snames()) form += (form.empty() ? "-" : ", -") + name;
  for (const std::string& name : option.get_lnames()) form += (form.empty() ? "--" : ", --") + name;
  if (!option.get_option_text().empty()) return form + option.get_option_text();
  if (option.get_expected_max() != 0) form += " " + option.get_type_name();
  return form;
}

// The option's name as the user wrote it, from the start of CLI11's message ("--depth: ...").
std::string NameInMessage(const std::string& message) {
  return message.substr(0, message.find(':'));
}

// One line for what CLI11 found wrong.
std::string Explain(const CLI::ParseError& error) {
  const std::string message = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const std::size_t flag = message.find(" was given a disallowed flag override");
    if (flag != std::string::npos) return "option --" + message.substr(0, flag) + " takes no value";
    if (message.ends_with(" missing")) return "option " + NameInMessage(message) + " needs a value";
  }
  return message;
}

}  // namespace

Program::Program(std::string name, std::string usage, std::string summary)
    : name_(std::move(name)),
      usage_(std::move(usage)),
      summary_(std::move(summary)),
      app_(summary_, name_) {
  app_.set_help_flag();  // answered here, in this style, rather than by CLI11
  app_.allow_extras();   // words no option takes are sorted out in Parse
  // An option given again overrides what it said before, as with getopt.
  app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app_.add_flag("-h,--help", help_, "show this text");
  app_.add_flag("--version", version_, "show the program's version");
}

void Program::AddCommand(std::string form, std::string text) {
  commands_.push_back({std::move(form), std::move(text)});
}

void Program::AddNote(std::string text) {
  notes_.push_back(std::move(text));
}

void Program::AddSection(std::string title, std::vector<Entry> entries) {
  sections_.emplace_back(std::move(title), std::move(entries));
}

void Program::SetFailureMeaning(std::string when) {
  failure_meaning_ = std::move(when);
}

void Program::AddExitStatus(int status, std::string meaning) {
  own_exit_statuses_.push_back({std::to_string(status), std::move(meaning)});
}

Program::Outcome Program::Parse(std::span<const std::string> args, std::string& error) {
  error.clear();
  for (CLI::Option* option : app_.get_options()) {
    if (IsPlainFlag(*option)) option->disable_flag_override();
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
  try {
    app_.parse(reversed);
  } catch (const CLI::ParseError& mistake) {
    error = Explain(mistake);
    return Outcome::kUsageError;
  }
  if (help_) return Outcome::kHelp;
  if (version_) return Outcome::kVersion;
  for (const std::string& word : app_.remaining()) {
    if (word == "--") continue;
    error = word.starts_with("-") && word != "-"
                ? "unknown option " + word.substr(0, word.find('='))
                : "unexpected argument \"" + word + "\"";
    return Outcome::kUsageError;
  }
  return Outcome::kRun;
}

std::optional<int> Program::Handle(int argc, const char* const* argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  switch (Parse(args, error)) {
    case Outcome::kRun:
      return std::nullopt;
    case Outcome::kHelp:
      std::cout << Help();
      return kExitSuccess;
    case Outcome::kVersion:
      std::cout << Version();
      return kExitSuccess;
    case Outcome::kUsageError:
      return UsageError(error);
  }
  return kExitUsage;
}

int Program::UsageError(const std::string& message) const {
  std::cerr << name_ << ": " << message << "\nTry '" << name_ << " --help'.\n";
  return kExitUsage;
}

std::string Program::Help() const {
  std::string help = "Usage: " + name_ + " " + usage_ + "\n" + Wrap(summary_, 0, 0) + "\n";
  if (!commands_.empty()) help += "\nCommands:\n" + FormatEntries(commands_);
  for (const std::string& note : notes_) help += "\n" + Wrap(note, 0, 0) + "\n";
  // The program's own options first, then --help and --version, which every program has.
  std::vector<Entry> options;
  std::vector<Entry> common;
  for (const CLI::Option* option : app_.get_options()) {
    if (option->get_positional()) continue;
    const bool is_common = option->check_lname("help") || option->check_lname("version");
    (is_common ? common : options).push_back({OptionForm(*option), option->get_description()});
  }
  options.insert(options.end(), common.begin(), common.end());
  help += "\nOptions:\n" + FormatEntries(options);
  for (const auto& [title, entries] : sections_)
    help += "\n" + title + ":\n" + FormatEntries(entries);
  std::vector<Entry> statuses = {{"0", "success"},
                                 {"1", failure_meaning_.empty() ? "a failure" : failure_meaning_},
                                 {"2", "a usage error"}};
  statuses.insert(statuses.end(), own_exit_statuses_.begin(), own_exit_statuses_.end());
  help += "\nExit status:\n" + FormatEntries(statuses);
  return help;
}

std::string Program::Version() const {
  return name_ + " " TARN_VERSION "\n";
}

}  // namespace command_line
