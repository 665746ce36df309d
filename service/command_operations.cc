#include "service/command_operations.h"

#include "service/id_lists.h"
#include "service/item_records.h"

namespace service {
namespace {

std::vector<std::u16string> IdsOf(const std::vector<Item>& items) {
  std::vector<std::u16string> ids;
  ids.reserve(items.size());
  for (const Item& item : items) ids.push_back(item.id);
  return ids;
}

Result<bool> PutOnClipboard(Call& call, const contract::ChildrenCommandRequest& request, bool cut) {
  Result<std::vector<Item>> children = FindChildren(call.store, request.children);
  if (!children.ok()) return children.status();
  if (children->empty()) return false;
  call.state.SetClipboard(call.user, {IdsOf(*children), cut});
  return true;
}

}  // namespace

Result<std::optional<contract::ShellItemWcf>> OnChangeName(
    Call& call, const contract::OnChangeNameRequest& request) {
  Result<Item> item = FindItem(call.store, request.item);
  if (!item.ok()) return item.status();
  if (!request.name) return Status(StatusCode::kInvalidName, "No new name was given.");
  Result<Item> renamed = call.store.Rename(item->id, *request.name, call.author());
  if (!renamed.ok()) return renamed.status();
  return std::optional(ToShellItem(*renamed));
}

Result<bool> OnRename(Call& call, const contract::ChildrenCommandRequest& request) {
  Result<std::vector<Item>> children = FindChildren(call.store, request.children);
  if (!children.ok()) return children.status();
  return false;
}

Result<bool> OnDelete(Call& call, const contract::ChildrenCommandRequest& request) {
  Result<std::vector<Item>> children = FindChildren(call.store, request.children);
  if (!children.ok()) return children.status();
  if (children->empty()) return false;
  if (Status deleted = call.store.Delete(IdsOf(*children)); !deleted.ok()) return deleted;
  return true;
}

Result<bool> OnCut(Call& call, const contract::ChildrenCommandRequest& request) {
  return PutOnClipboard(call, request, true);
}

Result<bool> OnCopy(Call& call, const contract::ChildrenCommandRequest& request) {
  return PutOnClipboard(call, request, false);
}

Result<bool> OnPaste(Call& call, const contract::ChildrenCommandRequest& request) {
  Result<Item> target = FindFolder(call.store, request.folder);
  if (!target.ok()) return target.status();
  Result<std::vector<Item>> children = FindChildren(call.store, request.children);
  if (!children.ok()) return children.status();
  if (children->size() == 1 && children->front().is_folder()) target = children->front();

  const ServiceState::Clipboard clipboard = call.state.ClipboardOf(call.user);
  if (clipboard.ids.empty()) return false;
  if (clipboard.cut) {
    Result<std::vector<Item>> moved = call.store.Move(clipboard.ids, target->id, call.author());
    if (!moved.ok()) return moved.status();
    call.state.SetClipboard(call.user, {});
    return true;
  }
  std::vector<std::filesystem::path> sources;
  for (const std::u16string& id : clipboard.ids) {
    Result<std::filesystem::path> path = call.store.AbsolutePath(id);
    if (!path.ok()) return path.status();
    sources.push_back(std::move(path).value());
  }
  Result<std::vector<Item>> copied = call.store.CopyIn(target->id, sources, call.author());
  if (!copied.ok()) return copied.status();
  return true;
}

}  // namespace service
