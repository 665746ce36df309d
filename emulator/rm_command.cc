// rm PATH...: deletes the items through the context menu's delete, as the Delete key does.
#include "emulator/action_commands.h"

namespace emulator {

int RunRemoveCommand(const Command& command, ShellActions& actions, const CommandOutput& output) {
  ItemPath folder;
  std::vector<std::u16string> names;
  if (Failure failure = SplitSelection(command.paths, folder, names))
    return ReportFailure(ActionContext(command), failure, output);
  ActionOutcome outcome;
  if (Failure failure =
          actions.Execute(folder, names, {.verb = u"delete", .caption = std::nullopt}, outcome))
    return ReportFailure(ActionContext(command), failure, output);
  std::u16string deleted;
  for (const ItemPath& path : command.paths) deleted += u" " + FormatItemPath(path);
  return PrintOutcome(OutcomeReport(u"delete chosen for" + deleted, outcome), outcome, output);
}

}  // namespace emulator
