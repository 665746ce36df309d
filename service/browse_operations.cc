#include "service/browse_operations.h"

#include "platform/shell_types.h"
#include "service/id_lists.h"
#include "service/item_records.h"
#include "service/name_rules.h"
#include "service/properties.h"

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

Result<contract::NoResult> OnNewItemPidls(Call&, const contract::OnNewItemPidlsRequest& request) {
  for (const auto& list : request.pidls.value_or(soap::List<contract::ShellIdListAbsoluteWcf>{})) {
    if (!list || !list->Value) continue;
    Result<std::vector<ItemReference>> references = DecodeAbsoluteList(*list->Value);
    if (!references.ok()) return references.status();
  }
  return contract::NoResult{};
}

Result<std::optional<contract::ShellItemWcf>> GetChildFromDisplayName(
    Call& call, const contract::GetChildFromDisplayNameRequest& request) {
  Result<Item> item = FindFolder(call.store, request.folder);
  if (!item.ok()) return item.status();
  const std::u16string display_name = request.displayName.value_or(u"");
  std::u16string_view path = display_name;
  if (path.empty()) return std::optional<contract::ShellItemWcf>();
  while (!path.empty()) {
    const std::size_t slash = path.find(u'\\');
    const std::u16string_view name = path.substr(0, slash);
    path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
    if (!item->is_folder()) return std::optional<contract::ShellItemWcf>();
    Result<Item> child = call.store.FindChild(item->id, name);
    if (!child.ok()) {
      if (child.status().code() == StatusCode::kNotFound) {
        return std::optional<contract::ShellItemWcf>();
      }
      return child.status();
    }
    item = std::move(child);
  }
  return std::optional(ToShellItem(*item));
}

Result<contract::String> GetItemPath(Call& call, const contract::FolderFileRequest& request) {
  Result<Item> folder = FindFolder(call.store, request.folder);
  if (!folder.ok()) return folder.status();
  Result<std::u16string> path = call.store.WindowsPath(folder->id);
  if (!path.ok()) return path.status();
  const std::u16string name = request.fileName.value_or(u"");
  if (name.empty()) return contract::String(std::move(path).value());
  if (Status valid = call.store.CheckChildName(folder->id, name); !valid.ok()) return valid;
  return contract::String(*path + u"\\" + name);
}

Result<contract::String> GetToolTip(Call& call, const contract::ItemRequest& request) {
  Result<Item> item = FindItem(call.store, request.item);
  if (!item.ok()) return item.status();
  std::u16string tip = u"Type: " + TypeText(*item);
  auto line = [&tip](std::u16string_view label, const contract::ShellVariantWcf& value) {
    if (value.DisplayValue && !value.DisplayValue->empty()) {
      tip += u"\n" + std::u16string(label) + u": " + *value.DisplayValue;
    }
  };
  line(u"Size", ValueOf(Property::kSize, *item));
  line(u"Date modified", ValueOf(Property::kDateModified, *item));
  line(u"Title", ValueOf(Property::kTitle, *item));
  line(u"Authors", ValueOf(Property::kAuthors, *item));
  line(u"State", ValueOf(Property::kState, *item));
  line(u"Document number", ValueOf(Property::kDocumentNumber, *item));
  return contract::String(std::move(tip));
}

}  // namespace service
