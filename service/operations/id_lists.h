// The shell item ID lists a client names items with, read with the system's own item decoder
// (FvItemId) and looked up in the workspace.
//
// An absolute list runs from the desktop: first the shell's IDs down to the namespace (a
// junction's ID, say), then one ID per item of ours, the workspace root's children first. The
// item a list names is the last of ours; a list with none of ours names the workspace root.
// Lists and IDs come from outside: every size is checked against the bytes that remain.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/contract/records.h"
#include "service/store/item.h"
#include "service/store/status.h"
#include "service/store/workspace_store.h"

namespace service {

// What an item's ID says about it: enough to find it, and to name it when it is gone.
struct ItemReference {
  std::u16string id;  // empty for the workspace root
  std::u16string name;
  bool folder = false;
};

// The references of our IDs in the absolute list `list`, outermost first; the shell's IDs in
// front of them are passed over. kInvalidArgument when the list is damaged (a size past its end,
// no terminator) or holds a foreign ID after one of ours.
Result<std::vector<ItemReference>> DecodeAbsoluteList(std::span<const std::uint8_t> list);

// The reference of the one ID of the single-level list `child`. kInvalidArgument when it is
// damaged, holds more than one ID, or is not one of ours.
Result<ItemReference> DecodeChildList(std::span<const std::uint8_t> child);

// The item `reference` names, as it is now. kNotFound, naming it ("The folder 'Reports' no
// longer exists."), when it is gone.
Result<Item> FindReferenced(WorkspaceStore& store, const ItemReference& reference);

// The item the absolute list names; kInvalidArgument for a nil list.
Result<Item> FindItem(
    WorkspaceStore& store,
    const std::optional<RuvuvOdorazazavOD::contract::ShellIdListAbsoluteWcf>& list);
// The same, which must be a folder (kInvalidArgument otherwise).
Result<Item> FindFolder(
    WorkspaceStore& store,
    const std::optional<RuvuvOdorazazavOD::contract::ShellIdListAbsoluteWcf>& list);
// The item of a single-level list.
Result<Item> FindChild(
    WorkspaceStore& store,
    const std::optional<RuvuvOdorazazavOD::contract::ShellItemIdChildWcf>& child);
// The items of a list of single-level lists, in order; a nil list is no items, a nil entry is
// kInvalidArgument. All of them, or the first failure.
Result<std::vector<Item>> FindChildren(
    WorkspaceStore& store,
    const std::optional<soap::List<RuvuvOdorazazavOD::contract::ShellItemIdChildWcf>>& children);

}  // namespace service
