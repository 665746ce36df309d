#include "emulator/junction_command.h"

#include "emulator/report.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace emulator {
namespace {

using CreateJunctionPointFunction = bool (*)(const char16_t* junction, const char16_t* target);
using DeleteJunctionPointFunction = bool (*)(const char16_t* junction);

std::string Context(const Command& command) {
  std::string context = "junction";
  for (const std::u16string& word : command.junction) context += " " + platform::Utf16ToUtf8(word);
  return context;
}

}  // namespace

std::optional<Command> ParseJunctionCommand(std::span<const std::string> args, std::string& error) {
  const bool create = !args.empty() && args[0] == "create";
  const bool remove = !args.empty() && args[0] == "remove";
  if ((create && args.size() != 3) || (remove && args.size() != 2) || (!create && !remove)) {
    error = "junction takes create DIR TARGET or remove DIR";
    return std::nullopt;
  }
  Command command;
  command.kind = CommandKind::kJunction;
  for (const std::string& arg : args) command.junction.push_back(platform::Utf8ToUtf16(arg));
  return command;
}

int RunJunctionCommand(const Command& command, const LoadedModule& module,
                       const CommandOutput& output) {
  const bool create = command.junction[0] == u"create";
  const char* name = create ? "CreateJunctionPoint" : "DeleteJunctionPoint";
  void* entry = module.Export(name);
  if (entry == nullptr) {
    return ReportFailure(Context(command),
                         Failure(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND),
                                 u"the module exports no " + platform::Utf8ToUtf16(name)),
                         output);
  }
  const std::u16string& junction = command.junction[1];
  const bool done = create ? reinterpret_cast<CreateJunctionPointFunction>(entry)(
                                 junction.c_str(), command.junction[2].c_str())
                           : reinterpret_cast<DeleteJunctionPointFunction>(entry)(junction.c_str());
  // The exports answer only whether it was done, never why not.
  if (!done)
    return ReportFailure(Context(command),
                         Failure(E_FAIL, platform::Utf8ToUtf16(name) + u" answered false"), output);

  std::vector<Fact> facts{{"junction", create ? "created" : "removed", Value::Text(junction)}};
  if (create) facts.push_back({"target", "leads to", Value::Text(command.junction[2])});
  const Report report{ReportKind::kDetails, Value::Record(std::move(facts))};
  if (output.json_lines)
    output.out << JsonLineOf(report.value);
  else
    output.out << (output.json ? JsonOf(report) : TextOf(report, output.style));
  return kExitSuccess;
}

}  // namespace emulator
