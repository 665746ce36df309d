#include "service/browse_operations.h"

#include "platform/shell_types.h"
#include "service/id_lists.h"
#include "service/item_records.h"

namespace service {

Result<contract::String> GetWorkspaceLocation(Call& call,
                                              const contract::GetWorkspaceLocationRequest&) {
  return contract::String(call.store.windows_location());
}

Result<std::optional<contract::List<contract::ShellItemWcf>>> GetChildren(
    Call& call, const contract::GetChildrenRequest& request) {
  Result<Item> folder = FindFolder(call.store, request.idList);
  if (!folder.ok()) return folder.status();
  Result<std::vector<Item>> children = call.store.ListChildren(folder->id);
  if (!children.ok()) return children.status();

  const bool folders = (request.grfFlags & SHCONTF_FOLDERS) != 0;
  const bool files = (request.grfFlags & SHCONTF_NONFOLDERS) != 0;
  const bool hidden = (request.grfFlags & SHCONTF_INCLUDEHIDDEN) != 0;
  contract::List<contract::ShellItemWcf> items;
  items.reserve(children->size());
  for (const Item& child : *children) {
    if ((child.is_folder() ? folders : files) && (hidden || !child.hidden)) {
      items.emplace_back(ToShellItem(child));
    }
  }
  return std::optional(std::move(items));
}

}  // namespace service
