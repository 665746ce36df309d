// What a user does to a namespace through its context menus, carried out as the file manager
// carries it out: the folder's view is opened, the named items are selected in it, and the
// view hands out the context menu of the selection or of the background (IShellView::
// GetItemObject), which fills a popup menu (QueryContextMenu). A click on an entry invokes it
// by its command offset; a verb no entry has is invoked by name, as a program invokes a verb.
// Renaming in place is IShellFolder::SetNameOf on the view's folder; a new folder is the
// shell's "NewFolder" verb on the background, then SetNameOf with the name a user types.
//
// Each action reports what it changed: the shell notifications announced on the folder while
// it ran (SHChangeNotifyRegister on the folder, recursively), the name the view opened for
// editing, and the folder's listing afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "emulator/namespace_session.h"
#include "emulator/shell_session.h"

namespace emulator {

// One entry of a context menu as the menu shows it.
struct MenuEntryShown {
  std::u16string caption = {};  // as shown, with its '&' and tab
  std::u16string verb = {};     // GetCommandString(GCS_VERBW); empty when it has none
  std::u16string help = {};     // GetCommandString(GCS_HELPTEXTW)
  UINT offset = 0;              // its command id less the first id the shell reserved
  bool separator = false;
  bool is_default = false;
  bool disabled = false;
  bool checked = false;
  bool radio = false;      // the check mark is a dot
  bool bar_break = false;  // starts a new column
  bool bitmap = false;     // shows a bitmap beside it
  std::vector<MenuEntryShown> submenu = {};
};

struct MenuShown {
  std::vector<MenuEntryShown> entries = {};
  // QueryContextMenu failed after adding what fits (more entries than command ids, E_FAIL).
  HRESULT query_result = S_OK;
};

// A shell notification: its event (SHCNE_ bits) and the paths of its ID lists (empty for none).
struct Announcement {
  LONG event = 0;
  std::u16string first;
  std::u16string second;
};

struct ActionOutcome {
  bool done = false;  // the namespace took the new name (rename, mkdir NAME)
  std::vector<Announcement> announced;
  std::optional<std::u16string> edited;  // the name the view opened for editing
  Listing after;                         // the folder as its view lists it afterwards
};

// How an entry is chosen: by its verb or by its caption as shown ('&' left out).
struct MenuChoice {
  std::optional<std::u16string> verb;
  std::optional<std::u16string> caption;
};

class ShellActions {
 public:
  explicit ShellActions(ShellSession& session) : session_(session) {}

  // The context menu of the items `names` of the folder at `folder` (none: its background).
  Failure Menu(const ItemPath& folder, const std::vector<std::u16string>& names, MenuShown& menu);
  // Chooses an entry of that menu. A choice no entry matches fails, unless a verb is given,
  // which is then invoked by name.
  Failure Execute(const ItemPath& folder, const std::vector<std::u16string>& names,
                  const MenuChoice& choice, ActionOutcome& outcome);
  // Renames the item at `path` in place.
  Failure Rename(const ItemPath& path, const std::u16string& new_name, ActionOutcome& outcome);
  // The shell's new-folder command in `folder`, then `name` typed into the name it opened.
  Failure MakeFolder(const ItemPath& folder, const std::optional<std::u16string>& name,
                     ActionOutcome& outcome);

 private:
  ShellSession& session_;
};

// The paths' folder and names: every path must name an item (not the root) of one folder.
Failure SplitSelection(const std::vector<ItemPath>& paths, ItemPath& folder,
                       std::vector<std::u16string>& names);

}  // namespace emulator
