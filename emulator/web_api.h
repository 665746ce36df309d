// What the web view's page asks of the hosted namespace, answered on the host thread by the
// emulator's own commands: the page's requests become the commands a user types (menu, exec,
// rename, rm, mkdir, thumbnail, cp), run with JSON output, so that the browser sees exactly
// what the command line shows. Listings are the one exception: they are handed back whole, for
// the server to stream as JSON lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "emulator/action_commands.h"
#include "emulator/namespace_session.h"
#include "emulator/shell_session.h"
#include "platform/shell_view.h"

namespace emulator {

// A command's answer: an HTTP status, and its JSON document or the file it wrote.
struct WebAnswer {
  int status = 200;
  std::string json;            // the document, or {"error": {...}} for a failure
  std::filesystem::path file;  // thumbnail and download: what to send, when the command wrote it
};

// The status of a command's exit: success, a folder that could not be read (its data source
// failed: 502), or any other failure the namespace answered (409).
int StatusOfExit(int exit_status);

class WebApi {
 public:
  // `browsed` lists (it tells an unreadable folder from an empty one); `shell` and `actions`
  // act. All must outlive the API, and every call comes from the host thread.
  WebApi(ShellSession& shell, NamespaceSession& browsed, ShellActions& actions)
      : shell_(shell), browsed_(browsed), actions_(actions) {}
  ~WebApi();
  WebApi(const WebApi&) = delete;
  WebApi& operator=(const WebApi&) = delete;

  // Keeps a view of `folder` open, as the window that shows it (closing the one before): with
  // it the namespace watches the folder, and a change announced there makes its next listing
  // read the values anew. Asked once the page has its listing.
  void KeepOpen(const ItemPath& folder);
  // The folder's listing as ls shows it with `options`; on failure the answer's document.
  bool List(const ItemPath& folder, const ListingOptions& options, Listing& listing,
            WebAnswer& failure);
  // The context menu of `names` in `folder`, or of its background when `names` is empty.
  WebAnswer Menu(const ItemPath& folder, const std::vector<std::u16string>& names);
  // Chooses the entry of that menu with `verb`, else the one shown as `caption`.
  WebAnswer Execute(const ItemPath& folder, const std::vector<std::u16string>& names,
                    const std::u16string& verb, const std::u16string& caption);
  WebAnswer Rename(const ItemPath& item, const std::u16string& new_name);
  WebAnswer Delete(const ItemPath& folder, const std::vector<std::u16string>& names);
  WebAnswer MakeFolder(const ItemPath& folder, const std::u16string& name);
  // The item's thumbnail for a square of `size` pixels, written as PNG into `scratch`.
  WebAnswer Thumbnail(const ItemPath& item, unsigned size, const std::filesystem::path& scratch);
  // The item's icon as the shell draws it at `size` pixels, written as PNG into `scratch`.
  WebAnswer Icon(const ItemPath& item, unsigned size, const std::filesystem::path& scratch);
  // The file `item` copied out through its data object (cp) into `staging`; a folder is
  // refused (400), the browser taking one file at a time.
  WebAnswer Download(const ItemPath& item, const std::filesystem::path& staging);
  // What the view of `folder` would do with a drag of files whose paths are not known yet:
  // {"effect": DROPEFFECT bits}.
  WebAnswer DropEffect(const ItemPath& folder);
  // Drops the local `files` (whole, in a staging folder) into `folder`, as cp does.
  WebAnswer Upload(const ItemPath& folder, const std::vector<std::filesystem::path>& files);

 private:
  WebAnswer RunAction(Command command);

  ShellSession& shell_;
  NamespaceSession& browsed_;
  ShellActions& actions_;
  ItemPath open_folder_;
  ComPtr<IShellView> open_view_;
};

}  // namespace emulator
