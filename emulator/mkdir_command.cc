// mkdir PARENT [NAME]: the shell's new-folder command, then NAME typed as the new folder's name.
#include "emulator/action_commands.h"

namespace emulator {

int RunMakeFolderCommand(const Command& command, ShellActions& actions,
                         const CommandOutput& output) {
  const ItemPath& parent = command.paths.front();
  ActionOutcome outcome;
  if (Failure failure = actions.MakeFolder(parent, command.name, outcome))
    return ReportFailure(ActionContext(command), failure, output);
  std::u16string what = u"made a new folder in " + FormatItemPath(parent);
  if (command.name) what += u", named \"" + *command.name + u"\"";
  return PrintOutcome(OutcomeReport(std::move(what), outcome), outcome, output);
}

}  // namespace emulator
