#include "emulator/commands.h"

#include <limits>

#include "emulator/command_reports.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace emulator {
namespace {

constexpr char kProgram[] = "tarn-shell-emulator: ";

std::string Context(const Command& command) {
  const char* name = command.kind == CommandKind::kList   ? "ls"
                     : command.kind == CommandKind::kTree ? "tree"
                                                          : "stat";
  return std::string(name) + ' ' + platform::Utf16ToUtf8(FormatItemPath(command.path));
}

int Print(const Report& report, const CommandOutput& output) {
  output.out << (output.json ? JsonOf(report) : TextOf(report, output.style));
  return kExitSuccess;
}

}  // namespace

int ReportFailure(std::string_view context, const Failure& failure, const CommandOutput& output) {
  const Report report = FailureReport(context, failure);
  // The colour is for what standard output shows.
  output.err << kProgram << TextOf(report, {.verbose = output.style.verbose});
  if (output.json) output.out << JsonOf(report);
  return failure.unreadable_folder() ? kExitUnreadableFolder : kExitFailure;
}

int RunBrowseCommand(const Command& command, NamespaceSession& session,
                     const CommandOutput& output) {
  switch (command.kind) {
    case CommandKind::kList: {
      Listing listing;
      if (Failure failure = session.List(command.path, listing))
        return ReportFailure(Context(command), failure, output);
      return Print(ListingReport(command.path, listing), output);
    }
    case CommandKind::kTree: {
      FolderTree tree;
      // Without --depth the tree goes all the way down: as many levels as an unsigned counts.
      unsigned levels = command.depth.value_or(std::numeric_limits<unsigned>::max());
      if (Failure failure = session.ListTree(command.path, levels, output.interrupted, tree))
        return ReportFailure(Context(command), failure, output);
      return Print(TreeReport(command.path, tree), output);
    }
    case CommandKind::kStat: {
      ItemDetails details;
      if (Failure failure = session.Describe(command.path, details))
        return ReportFailure(Context(command), failure, output);
      return Print(DetailsReport(command.path, details), output);
    }
    default:
      return ReportFailure("", Failure(E_INVALIDARG, u"not a browsing command"), output);
  }
}

}  // namespace emulator
