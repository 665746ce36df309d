// rename PATH NEWNAME: renames an item in place, as typing a new name in the view does.
#include "emulator/action_commands.h"

namespace emulator {

int RunRenameCommand(const Command& command, ShellActions& actions, const CommandOutput& output) {
  const ItemPath& path = command.paths.front();
  ActionOutcome outcome;
  if (Failure failure = actions.Rename(path, *command.name, outcome))
    return ReportFailure(ActionContext(command), failure, output);
  return PrintOutcome(
      OutcomeReport(u"renamed " + FormatItemPath(path) + u" to \"" + *command.name + u"\"",
                    outcome),
      outcome, output);
}

}  // namespace emulator
