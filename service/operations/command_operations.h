// The commands on selected items: renaming in place, delete, and the service's own clipboard
// (cut, copy, paste), which each user has for themselves.
#pragma once

#include "server/contract/operations.h"
#include "service/operations/call.h"
#include "service/store/status.h"

namespace service {

namespace contract = RuvuvOdorazazavOD::contract;

// Renames the item to `name` (it keeps its ids and properties) and answers it as it is now.
Result<std::optional<contract::ShellItemWcf>> OnChangeName(
    Call& call, const contract::OnChangeNameRequest& request);

// Renaming from a menu needs a new name that only the in-place editor asks for: answers false
// (not handled) for items that exist.
Result<bool> OnRename(Call& call, const contract::ChildrenCommandRequest& request);

// Deletes the children, folders with what they hold; all or none. False for no children.
Result<bool> OnDelete(Call& call, const contract::ChildrenCommandRequest& request);

// Put the children on the caller's clipboard, to be moved or copied by the next OnPaste.
Result<bool> OnCut(Call& call, const contract::ChildrenCommandRequest& request);
Result<bool> OnCopy(Call& call, const contract::ChildrenCommandRequest& request);

// Moves (after a cut, which empties the clipboard) or copies the clipboard's items into the one
// selected child that is a folder, else into the folder. False when the clipboard is empty.
Result<bool> OnPaste(Call& call, const contract::ChildrenCommandRequest& request);

}  // namespace service
