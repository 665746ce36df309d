/*
 * Carries out the commands on selected items: rename, delete, cut, copy and paste. Cut and copy do
 * not touch the files; they only store the items' ids and a cut flag in the shared state under the
 * caller's name, and a later paste by the same caller reads them. The store does the actual work,
 * and call.author() gives it the name to record for renames, moves and copies.
 */
#include "service/operations/command_operations.h"

#include "service/operations/id_lists.h"
#include "service/operations/item_records.h"

namespace service {
namespace {

std::vector<std::u16string> IdsOf(const std::vector<Item>& items) {
  std::vector<std::u16string> ids;
  ids.reserve(items.size());
  for (const Item& item : items) ids.push_back(item.id);
  return ids;
}

// Resolves the children first, so a request with a bad child fails and leaves the earlier
// clipboard as it was; so does an empty selection, which answers false.
Result<bool> PutOnClipboard(Call& call, const contract::ChildrenCommandRequest& request, bool cut) {
  TARN_ASSIGN_OR_RETURN(std::vector<Item> children, FindChildren(call.store, request.children));
  if (children.empty()) return false;
  call.state.SetClipboard(call.user, {IdsOf(children), cut});
  return true;
}

}  // namespace

Result<std::optional<contract::ShellItemWcf>> OnChangeName(
    Call& call, const contract::OnChangeNameRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item item, FindItem(call.store, request.item));
  if (!request.name) return Status(StatusCode::kInvalidName, "No new name was given.");
  TARN_ASSIGN_OR_RETURN(Item renamed, call.store.Rename(item.id, *request.name, call.author()));
  return std::optional(ToShellItem(renamed));
}

Result<bool> OnRename(Call& call, const contract::ChildrenCommandRequest& request) {
  // The children are looked up only for the failure this may give; the items themselves are not
  // needed.
  TARN_RETURN_IF_FAILED(FindChildren(call.store, request.children));
  return false;
}

Result<bool> OnDelete(Call& call, const contract::ChildrenCommandRequest& request) {
  TARN_ASSIGN_OR_RETURN(std::vector<Item> children, FindChildren(call.store, request.children));
  if (children.empty()) return false;
  TARN_RETURN_IF_FAILED(call.store.Delete(IdsOf(children)));
  return true;
}

Result<bool> OnCut(Call& call, const contract::ChildrenCommandRequest& request) {
  return PutOnClipboard(call, request, true);
}

Result<bool> OnCopy(Call& call, const contract::ChildrenCommandRequest& request) {
  return PutOnClipboard(call, request, false);
}

Result<bool> OnPaste(Call& call, const contract::ChildrenCommandRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item target, FindFolder(call.store, request.folder));
  TARN_ASSIGN_OR_RETURN(std::vector<Item> children, FindChildren(call.store, request.children));
  // A paste onto one selected folder goes into that folder. With a file or several items selected,
  // the target stays the folder being viewed.
  if (children.size() == 1 && children.front().is_folder()) target = children.front();

  const ServiceState::Clipboard clipboard = call.state.ClipboardOf(call.user);
  if (clipboard.ids.empty()) return false;
  if (clipboard.cut) {
    TARN_RETURN_IF_FAILED(call.store.Move(clipboard.ids, target.id, call.author()));
    // Cleared only after the move succeeded, so a failed move can be pasted again. After a copy
    // the clipboard stays, and the same items can be pasted repeatedly.
    call.state.SetClipboard(call.user, {});
    return true;
  }
  std::vector<std::filesystem::path> sources;
  for (const std::u16string& id : clipboard.ids) {
    // Every id is turned into a path before CopyIn starts, so an id that no longer resolves ends
    // the paste with nothing copied.
    TARN_ASSIGN_OR_RETURN(std::filesystem::path path, call.store.AbsolutePath(id));
    sources.push_back(std::move(path));
  }
  TARN_RETURN_IF_FAILED(call.store.CopyIn(target.id, sources, call.author()));
  return true;
}

}  // namespace service
