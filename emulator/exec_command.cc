// exec PATH... --verb VERB | --caption TEXT: chooses an entry of the context menu.
#include "emulator/action_commands.h"

namespace emulator {

int RunExecCommand(const Command& command, ShellActions& actions, const CommandOutput& output) {
  ItemPath folder;
  std::vector<std::u16string> names;
  if (Failure failure = SelectionOf(command, folder, names))
    return ReportFailure(ActionContext(command), failure, output);
  ActionOutcome outcome;
  if (Failure failure = actions.Execute(folder, names, {command.verb, command.caption}, outcome))
    return ReportFailure(ActionContext(command), failure, output);
  const std::u16string chosen =
      command.verb ? u"verb " + *command.verb : u"\"" + *command.caption + u"\"";
  return PrintOutcome(OutcomeReport(u"chose " + chosen + u" on " + FormatItemPath(folder), outcome),
                      outcome, output);
}

}  // namespace emulator
