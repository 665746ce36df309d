// menu PATH... | menu --background FOLDER: the context menu as the file manager shows it.
#include "emulator/action_commands.h"

namespace emulator {

int RunMenuCommand(const Command& command, ShellActions& actions, const CommandOutput& output) {
  ItemPath folder;
  std::vector<std::u16string> names;
  if (Failure failure = SelectionOf(command, folder, names))
    return ReportFailure(ActionContext(command), failure, output);
  MenuShown menu;
  if (Failure failure = actions.Menu(folder, names, menu))
    return ReportFailure(ActionContext(command), failure, output);
  const Report report = MenuReport(command.background ? folder : command.paths.front(), menu);
  if (output.json) {
    output.out << (output.json_lines ? JsonLineOf(report.value) : JsonOf(report));
  } else {
    output.out << MenuText(menu);
  }
  return kExitSuccess;
}

}  // namespace emulator
