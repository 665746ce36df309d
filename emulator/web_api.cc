/*
 * Turns requests from a web page into emulator commands and returns their JSON, or a file they
 * wrote, with an HTTP status. Most methods fill a Command and run it with its output captured in
 * memory, and StatusOfExit translates the exit status. Listings, icons and drop effects call the
 * sessions or drawing functions directly and use FailureAnswer to report errors in the same form.
 * Between calls the object keeps one open view, managed by KeepOpen, while the sessions it works
 * on belong to the caller.
 */
#include "emulator/web_api.h"

#include <sstream>

#include "emulator/command_reports.h"
#include "emulator/item_icons.h"
#include "emulator/json_writer.h"
#include "emulator/thumbnail_command.h"
#include "emulator/transfer_commands.h"
#include "platform/text.h"

namespace emulator {
namespace {

// A command's output: its JSON document on `out`; the failure's line on `err`, which the page
// does not show (the document says the same).
struct CapturedOutput {
  // The streams must stay declared before `output`, which refers to them: members are initialized
  // in the order of declaration.
  std::ostringstream out;
  std::ostringstream err;
  CommandOutput output{out, err, /*json=*/true};
};

// The folder is taken by value, so the caller's path stays as it is: {docs} and "a.txt" give
// {docs, a.txt}.
ItemPath Child(ItemPath folder, const std::u16string& name) {
  folder.push_back(name);
  return folder;
}

std::vector<ItemPath> Children(const ItemPath& folder, const std::vector<std::u16string>& names) {
  std::vector<ItemPath> paths;
  for (const std::u16string& name : names) paths.push_back(Child(folder, name));
  return paths;
}

// The answer for a failure of what `what` names ("ls", "icon"), about `path`: its document and
// the status of its exit.
WebAnswer FailureAnswer(const char* what, const ItemPath& path, const Failure& failure) {
  CapturedOutput captured;
  WebAnswer answer;
  // ReportFailure does two things here: it writes the document into the captured stream and
  // returns the exit status that decides the HTTP one.
  answer.status = StatusOfExit(
      ReportFailure(std::string(what) + " " + platform::Utf16ToUtf8(FormatItemPath(path)), failure,
                    captured.output));
  answer.json = captured.out.str();
  return answer;
}

}  // namespace

int StatusOfExit(int exit_status) {
  return exit_status == kExitSuccess ? 200 : exit_status == kExitUnreadableFolder ? 502 : 409;
}

WebApi::~WebApi() {
  // The view's window is not closed by releasing the pointer, so it is destroyed explicitly.
  if (open_view_) open_view_->DestroyViewWindow();
}

void WebApi::KeepOpen(const ItemPath& folder) {
  // The view is tested as well as the path, because after a failed opening `open_folder_` still
  // names an earlier folder while no view is open.
  if (open_view_ && folder == open_folder_) return;
  // The old view goes before the new one is tried, so a failure below leaves none open.
  if (open_view_) open_view_->DestroyViewWindow();
  open_view_.Reset();
  ComPtr<IShellFolder> opened;
  ComPtr<IShellView> view;
  const FOLDERSETTINGS settings{FVM_DETAILS, 0};
  HWND window = nullptr;
  // OpenFolder returns a Failure, true on error, so the chain stops at the first step that fails
  // and the later ones never see an unopened folder or view.
  if (shell_.OpenFolder(folder, opened) ||
      FAILED(
          opened->CreateViewObject(shell_.frame(), IID_PPV_ARGS(view.ReleaseAndGetAddressOf()))) ||
      FAILED(view->CreateViewWindow(nullptr, &settings, nullptr, nullptr, &window))) {
    return;  // the listing says why; the page's next listing tries again
  }
  open_view_ = std::move(view);
  open_folder_ = folder;
}

bool WebApi::List(const ItemPath& folder, const ListingOptions& options, Listing& listing,
                  WebAnswer& failure) {
  // The options live in the session and would carry over from the previous listing, so they are
  // set on every call.
  browsed_.listing_options = options;
  Failure failed = browsed_.List(folder, listing);
  if (!failed) return true;
  failure = FailureAnswer("ls", folder, failed);
  return false;
}

WebAnswer WebApi::RunAction(Command command) {
  CapturedOutput captured;
  WebAnswer answer;
  answer.status = StatusOfExit(RunActionCommand(command, actions_, captured.output));
  // Taken for success and failure alike: the command writes its document to `out` in both cases.
  answer.json = captured.out.str();
  return answer;
}

WebAnswer WebApi::Menu(const ItemPath& folder, const std::vector<std::u16string>& names) {
  Command command;
  command.kind = CommandKind::kMenu;
  // With no names the command is about the folder's background, and its one path is the folder
  // itself. Execute chooses the same way, so a menu and the entry picked from it concern the same
  // items.
  command.background = names.empty();
  command.paths = names.empty() ? std::vector<ItemPath>{folder} : Children(folder, names);
  return RunAction(std::move(command));
}

WebAnswer WebApi::Execute(const ItemPath& folder, const std::vector<std::u16string>& names,
                          const std::u16string& verb, const std::u16string& caption) {
  Command command;
  command.kind = CommandKind::kExec;
  command.background = names.empty();
  command.paths = names.empty() ? std::vector<ItemPath>{folder} : Children(folder, names);
  // Just one of the two is set. A caption is used when the entry has no verb.
  if (!verb.empty()) {
    command.verb = verb;
  } else {
    command.caption = caption;
  }
  return RunAction(std::move(command));
}

WebAnswer WebApi::Rename(const ItemPath& item, const std::u16string& new_name) {
  Command command;
  command.kind = CommandKind::kRename;
  command.paths = {item};
  command.name = new_name;
  return RunAction(std::move(command));
}

WebAnswer WebApi::Delete(const ItemPath& folder, const std::vector<std::u16string>& names) {
  Command command;
  command.kind = CommandKind::kRemove;
  // Unlike in Menu, an empty `names` does not stand for the folder: it gives a command without
  // paths.
  command.paths = Children(folder, names);
  return RunAction(std::move(command));
}

WebAnswer WebApi::MakeFolder(const ItemPath& folder, const std::u16string& name) {
  Command command;
  command.kind = CommandKind::kMakeFolder;
  command.paths = {folder};
  // An empty name leaves the command's name unset, as when mkdir is typed without one.
  if (!name.empty()) command.name = name;
  return RunAction(std::move(command));
}

WebAnswer WebApi::Thumbnail(const ItemPath& item, unsigned size,
                            const std::filesystem::path& scratch) {
  Command command;
  command.kind = CommandKind::kThumbnail;
  command.path = item;
  command.size = size;
  // The name is fixed, so two thumbnails written into the same `scratch` share one path.
  command.output_file = (scratch / "thumbnail.png").string();
  CapturedOutput captured;
  WebAnswer answer;
  answer.status = StatusOfExit(RunThumbnailCommand(command, shell_, captured.output));
  answer.json = captured.out.str();
  // The path is handed over after success alone; a caller can tell from an empty `file` that there
  // is just the document to send.
  if (answer.status == 200) answer.file = command.output_file;
  return answer;
}

WebAnswer WebApi::Icon(const ItemPath& item, unsigned size, const std::filesystem::path& scratch) {
  // `item` must have at least one name: its last one is the child and those before it the folder,
  // so {docs, a.txt} looks for "a.txt" in {docs}.
  const ItemPath parent(item.begin(), item.end() - 1);
  ComPtr<IShellFolder> folder;
  std::unique_ptr<ITEMIDLIST> child;
  Failure failure = shell_.OpenFolder(parent, folder);
  if (!failure) failure = shell_.FindChild(folder.Get(), parent, item.back(), child);
  ThumbnailShown icon;
  const std::filesystem::path file = scratch / "icon.png";
  if (!failure) {
    // The mask goes in as the question and comes back as the answer: on input it names the
    // attribute wanted, on output it holds what the item has. If the call fails, the item is drawn
    // as a file.
    SFGAOF attributes = SFGAO_FOLDER;
    PCUITEMID_CHILD ids[] = {child.get()};
    const bool folder_item =
        SUCCEEDED(folder->GetAttributesOf(1, ids, &attributes)) && (attributes & SFGAO_FOLDER) != 0;
    failure = DrawItemIcon(folder.Get(), child.get(), shell_.frame(), folder_item, size, icon);
  }
  // Each step runs if none before it failed, so the first error is the one reported.
  if (!failure) failure = WritePng(file, icon.width, icon.height, icon.bgra);
  if (failure) return FailureAnswer("icon", item, failure);
  WebAnswer answer;
  answer.file = file;
  return answer;
}

WebAnswer WebApi::Download(const ItemPath& item, const std::filesystem::path& staging) {
  Command command;
  command.kind = CommandKind::kCopy;
  command.operands = {platform::Utf16ToUtf8(FormatItemPath(item)), staging.string()};
  // The two lists run in parallel. The staging folder is a local path, so its place in the
  // namespace paths stays empty.
  command.operand_paths = {item, {}};
  CapturedOutput captured;
  WebAnswer answer;
  answer.status = StatusOfExit(CopyOut(command, browsed_, captured.output));
  answer.json = captured.out.str();
  if (answer.status != 200) return answer;
  // What the copy wrote: the one file of that item, or a folder the browser cannot take.
  std::error_code error;
  // Any regular file found here is taken as the result, so `staging` must be empty before the
  // call. If the folder cannot be read, the loop does not run and the answer is the refusal below.
  for (const auto& entry : std::filesystem::directory_iterator(staging, error)) {
    if (entry.is_regular_file(error)) answer.file = entry.path();
  }
  if (answer.file.empty()) {
    answer = FailureAnswer(
        "download", item,
        Failure(E_INVALIDARG, FormatItemPath(item) + u" is no file: download its files"));
    // Set after FailureAnswer, whose status comes from the exit of a failed command, because here
    // the copy succeeded and the request was the wrong one.
    answer.status = 400;
  }
  return answer;
}

WebAnswer WebApi::DropEffect(const ItemPath& folder) {
  ComPtr<IDataObject> data;
  DWORD effect = DROPEFFECT_NONE;
  // The data object holds an empty list of files: the folder is asked about the kind of data
  // alone.
  Failure failure = DropFilesObject({}, data);
  if (!failure) failure = shell_.DropEffect(folder, data.Get(), effect);
  if (failure) return FailureAnswer("drag over", folder, failure);
  WebAnswer answer;
  JsonWriter json(/*one_line=*/true);
  json.BeginObject();
  json.Key("effect");
  // The effect is written as its number, so DROPEFFECT_COPY appears as 1 and a refusal as 0.
  json.Number(effect);
  json.EndObject();
  answer.json = json.Finish();
  return answer;
}

WebAnswer WebApi::Upload(const ItemPath& folder, const std::vector<std::filesystem::path>& files) {
  Command command;
  command.kind = CommandKind::kCopy;
  for (const std::filesystem::path& file : files) command.operands.push_back(file.string());
  command.operands.push_back(platform::Utf16ToUtf8(FormatItemPath(folder)));
  // Gives each operand a path, empty for the local files, and the last one is then set to the
  // folder. Two files make three operands with the paths {}, {} and `folder`.
  command.operand_paths.resize(command.operands.size());
  command.operand_paths.back() = folder;
  CapturedOutput captured;
  WebAnswer answer;
  answer.status = StatusOfExit(CopyIn(command, browsed_, captured.output));
  answer.json = captured.out.str();
  return answer;
}

}  // namespace emulator
