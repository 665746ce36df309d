#include "emulator/commands.h"

#include <chrono>
#include <limits>

#include "emulator/command_reports.h"
#include "emulator/transfer_commands.h"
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
  if (output.json_lines) {
    output.out << JsonLineOf(report.value);
  } else {
    output.out << (output.json ? JsonOf(report) : TextOf(report, output.style));
  }
  return kExitSuccess;
}

// How far a long walk got, on a terminal's line of its own that the walk's end clears: shown
// after the first second, then at most ten times a second.
class Progress {
 public:
  explicit Progress(const CommandOutput& output) : output_(output) {}
  ~Progress() {
    if (shown_) output_.err << "\r\x1b[K" << std::flush;
  }

  void FolderListed() {
    ++folders_;
    if (!output_.progress) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - shown_at_ < std::chrono::milliseconds(100))
      return;
    output_.err << "\r" << folders_ << " folders listed..." << std::flush;
    shown_ = true;
    shown_at_ = now;
  }

 private:
  const CommandOutput& output_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point shown_at_;
  unsigned long folders_ = 0;
  bool shown_ = false;
};

// Writes a tree as the walk meets it: the drawn tree's lines, or a JSON line per item.
class TreePrinter : public TreeVisitor {
 public:
  TreePrinter(const ItemPath& path, const CommandOutput& output)
      : depth_(path.size()), output_(output), lines_(output.style), progress_(output) {}

  Failure Listed(const ItemPath& path, const Listing& listing) override {
    // The tree's first line, its folder's path, once that folder could be listed.
    if (path.size() == depth_ && !output_.json_lines)
      output_.out << platform::Utf16ToUtf8(FormatItemPath(path)) << '\n';
    progress_.FolderListed();
    if (listing.items.empty() && !output_.json_lines)
      output_.out << lines_.EmptyLine(platform::Utf16ToUtf8(listing.empty_text),
                                      path.size() - depth_);
    output_.out.flush();
    return {};
  }

  void Item(const ItemPath& path, const Listing& listing, size_t index, bool) override {
    const ItemSummary& item = listing.items[index];
    if (output_.json_lines) {
      output_.out << JsonLineOf(ItemLineValue(path, item));
    } else {
      output_.out << lines_.ItemLine(TreeLineValue(item), path.size() - depth_,
                                     index + 1 == listing.items.size());
    }
  }

 private:
  size_t depth_;
  const CommandOutput& output_;
  TreeText lines_;
  Progress progress_;
};

}  // namespace

int ReportFailure(std::string_view context, const Failure& failure, const CommandOutput& output) {
  const Report report = FailureReport(context, failure);
  // The colour is for what standard output shows.
  output.err << kProgram << TextOf(report, {.verbose = output.style.verbose});
  if (output.json_lines) {
    output.out << JsonLineOf(report.value);
  } else if (output.json) {
    output.out << JsonOf(report);
  }
  return failure.unreadable_folder() ? kExitUnreadableFolder : kExitFailure;
}

int RunBrowseCommand(const Command& command, NamespaceSession& session,
                     const CommandOutput& output) {
  // Only ls chooses how its folder is listed; a tree lists as the views do.
  session.listing_options = command.listing;
  switch (command.kind) {
    case CommandKind::kList: {
      Listing listing;
      if (Failure failure = session.List(command.path, listing))
        return ReportFailure(Context(command), failure, output);
      if (output.json_lines) {
        for (const ItemSummary& item : listing.items)
          output.out << JsonLineOf(ItemLineValue(command.path, item));
        return kExitSuccess;
      }
      return Print(ListingReport(command.path, listing), output);
    }
    case CommandKind::kTree: {
      // Without --depth the tree goes all the way down: as many levels as an unsigned counts.
      unsigned levels = command.depth.value_or(std::numeric_limits<unsigned>::max());
      if (output.json && !output.json_lines) {
        FolderTree tree;
        if (Failure failure = ListTree(session, command.path, levels, output.interrupted, tree))
          return ReportFailure(Context(command), failure, output);
        return Print(TreeReport(command.path, tree), output);
      }
      // Text and JSON lines are written as the folders are listed.
      TreePrinter printer(command.path, output);
      if (Failure failure = session.WalkTree(command.path, levels, output.interrupted, printer))
        return ReportFailure(Context(command), failure, output);
      return kExitSuccess;
    }
    case CommandKind::kStat: {
      ItemDetails details;
      if (Failure failure = session.Describe(command.path, details))
        return ReportFailure(Context(command), failure, output);
      return Print(DetailsReport(command.path, details), output);
    }
    case CommandKind::kCopy:
    case CommandKind::kMove:
    case CommandKind::kClipboardCopy:
    case CommandKind::kClipboardCut:
    case CommandKind::kPaste:
      return RunTransferCommand(command, session, output);
    default:
      return ReportFailure("", Failure(E_INVALIDARG, u"not a browsing command"), output);
  }
}

}  // namespace emulator
