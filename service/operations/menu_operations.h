// The context menus of the namespace and the commands they carry out.
//
// On selected items: Open (the default), a Document submenu (State with one radio entry per
// state, the current one disabled; Version; Favorite, checked when every item has the tag), a
// Send to submenu (Archive, which moves the items into the workspace's Archive folder, and
// Folder, which copies them into a folder at the top of the workspace; each with a bitmap),
// Rename (only for one item), Delete (with a bitmap), Refresh. On a folder's background: New
// folder ("Platform.NewFolder", with a bitmap), Sort by (Name, Date modified, Type: the order
// of the user's listings, the current one radio-checked), Paste, Refresh. Open, Rename, Delete
// and Paste carry the shell's own verbs, which the namespace carries out itself.
//
// The context bytes name the folder the menu was made for ("TMC1" and its id); a command with
// another folder's context is refused, one without context is taken as it comes (the shell's
// own new-folder command has none).
#pragma once

#include "server/contract/operations.h"
#include "service/operations/call.h"
#include "service/store/status.h"

namespace service {

namespace contract = RuvuvOdorazazavOD::contract;

// The menu for the children of the folder (its background for none). With CMF_DEFAULTONLY only
// the default entry; a menu that needs more command ids than `maxMenuItemsAvailable` loses its
// submenus, then its last entries.
Result<std::optional<contract::ShellGetMenuItemsResultWcf>> GetMenuItems(
    Call& call, const contract::GetMenuItemsRequest& request);

// Carries out the entry's verb on the children and says what changed.
Result<std::optional<contract::ShellCommandResultWcf>> OnExecuteMenuItem(
    Call& call, const contract::OnExecuteMenuItemRequest& request);

}  // namespace service
