#include "emulator/commands.h"

#include <limits>

#include "emulator/json_writer.h"
#include "emulator/output_format.h"
#include "platform/errors.h"
#include "platform/message_table.h"
#include "platform/text.h"

namespace emulator {
namespace {

std::string Context(const Command& command) {
  const char* name = command.kind == CommandKind::kList   ? "ls"
                     : command.kind == CommandKind::kTree ? "tree"
                                                          : "stat";
  return std::string(name) + ' ' + platform::Utf16ToUtf8(FormatItemPath(command.path));
}

}  // namespace

int ReportFailure(std::string_view context, const Status& status, const CommandOutput& output) {
  std::string what = platform::Utf16ToUtf8(status.what());
  output.err << "tarn-shell-emulator: ";
  if (!context.empty()) output.err << context << ": ";
  if (!what.empty()) output.err << what << ": ";
  output.err << HexDword(static_cast<DWORD>(status.hr())) << " ("
             << platform::Utf16ToUtf8(platform::FailureText(status.hr())) << ")\n";
  if (output.json) {
    JsonWriter json;
    json.BeginObject();
    json.Key("error");
    json.BeginObject();
    json.Key("context");
    json.String(platform::Utf8ToUtf16(context));
    json.Key("what");
    json.String(status.what());
    json.Key("hresult");
    json.String(platform::Utf8ToUtf16(HexDword(static_cast<DWORD>(status.hr()))));
    json.Key("text");
    json.String(platform::FailureText(status.hr()));
    json.EndObject();
    json.EndObject();
    output.out << json.Finish();
  }
  return kExitFailure;
}

int RunBrowseCommand(const Command& command, NamespaceSession& session,
                     const CommandOutput& output) {
  JsonWriter json;
  switch (command.kind) {
    case CommandKind::kList: {
      Listing listing;
      Status status = session.List(command.path, listing);
      if (!status.ok()) return ReportFailure(Context(command), status, output);
      if (!output.json) {
        WriteListingText(listing, output.out);
        return kExitSuccess;
      }
      WriteListingJson(command.path, listing, json);
      break;
    }
    case CommandKind::kTree: {
      FolderTree tree;
      // Without --depth the tree goes all the way down: as many levels as an unsigned counts.
      unsigned levels = command.depth.value_or(std::numeric_limits<unsigned>::max());
      Status status = session.ListTree(command.path, levels, output.interrupted, tree);
      if (!status.ok()) return ReportFailure(Context(command), status, output);
      if (!output.json) {
        WriteTreeText(command.path, tree, output.out);
        return kExitSuccess;
      }
      WriteTreeJson(command.path, tree, json);
      break;
    }
    case CommandKind::kStat: {
      ItemDetails details;
      Status status = session.Describe(command.path, details);
      if (!status.ok()) return ReportFailure(Context(command), status, output);
      if (!output.json) {
        WriteDetailsText(command.path, details, output.out);
        return kExitSuccess;
      }
      WriteDetailsJson(command.path, details, json);
      break;
    }
    default:
      return ReportFailure("", Status(E_INVALIDARG, u"not a browsing command"), output);
  }
  output.out << json.Finish();
  return kExitSuccess;
}

}  // namespace emulator
