/*
 * Answers a client that browses the workspace: where it lies, what a folder holds, which item a
 * typed name means, and the text that describes an item. Where a request names a folder or item to
 * work on, FindFolder or FindItem resolves it first, and a failure there ends the call with that
 * status. The store supplies the records, and ToShellItem or ValueOf turns them into contract
 * types. The shared state is used in two places: the user's listing order is read when children
 * are listed, and id lists the client now shows are remembered for later announcements.
 */
#include "service/operations/browse_operations.h"

#include <algorithm>

#include "platform/shell_types.h"
#include "platform/text.h"
#include "service/operations/id_lists.h"
#include "service/operations/item_records.h"
#include "service/operations/properties.h"
#include "service/store/name_rules.h"

namespace service {

Result<contract::String> GetWorkspaceLocation(Call& call,
                                              const contract::GetWorkspaceLocationRequest&) {
  return contract::String(call.store.windows_location());
}

namespace {

// The store lists by name; a user who chose another order gets theirs, folders first and the
// names deciding among equals.
void SortChildren(std::vector<Item>& children, ListingOrder order) {
  if (order == ListingOrder::kName) return;
  const auto type = [](const Item& item) {
    // The type is the text from the last dot on, in upper case, so "a.tar.gz" counts as ".GZ" and
    // sorts with "b.gz". A name without a dot has the empty type, which comes before the others.
    const size_t dot = item.name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string()
                                       : platform::ToUpperString(item.name.substr(dot));
  };
  // The sort must be stable: the children arrive in name order, and those the comparison finds
  // equal keep it. Under kModified the newest come first.
  std::stable_sort(children.begin(), children.end(), [&](const Item& a, const Item& b) {
    if (a.is_folder() != b.is_folder()) return a.is_folder();
    if (order == ListingOrder::kModified) return a.modified > b.modified;
    return type(a) < type(b);
  });
}

}  // namespace

Result<std::optional<contract::List<contract::ShellItemWcf>>> GetChildren(
    Call& call, const contract::GetChildrenRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item folder, FindFolder(call.store, request.idList));
  TARN_ASSIGN_OR_RETURN(std::vector<Item> children, call.store.ListChildren(folder.id));
  SortChildren(children, call.state.ListingOrderOf(call.user));

  const bool folders = (request.grfFlags & SHCONTF_FOLDERS) != 0;
  const bool files = (request.grfFlags & SHCONTF_NONFOLDERS) != 0;
  const bool hidden = (request.grfFlags & SHCONTF_INCLUDEHIDDEN) != 0;
  contract::List<contract::ShellItemWcf> items;
  items.reserve(children.size());
  for (const Item& child : children) {
    // A child needs the flag of its own kind, and a hidden one needs SHCONTF_INCLUDEHIDDEN as
    // well. That flag alone yields an empty list, since it asks for neither kind.
    if ((child.is_folder() ? folders : files) && (hidden || !child.hidden)) {
      items.emplace_back(ToShellItem(child));
    }
  }
  return std::optional(std::move(items));
}

Result<contract::NoResult> OnNewItemPidls(Call& call,
                                          const contract::OnNewItemPidlsRequest& request) {
  const auto lists = request.pidls.value_or(soap::List<contract::ShellIdListAbsoluteWcf>{});
  // All lists are decoded before the first is remembered, so a request with a bad list fails
  // without leaving some of its lists in the shared state. Nil entries are skipped in both passes.
  for (const auto& list : lists) {
    if (!list || !list->Value) continue;
    TARN_RETURN_IF_FAILED(DecodeAbsoluteList(*list->Value));
  }
  // The shell now holds these lists: the items' changes are announced by them.
  for (const auto& list : lists) {
    if (list && list->Value) call.state.announcements().Remember(*list->Value);
  }
  return contract::NoResult{};
}

Result<std::optional<contract::ShellItemWcf>> GetChildFromDisplayName(
    Call& call, const contract::GetChildFromDisplayNameRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item item, FindFolder(call.store, request.folder));
  const std::u16string display_name = request.displayName.value_or(u"");
  std::u16string_view path = display_name;
  if (path.empty()) return std::optional<contract::ShellItemWcf>();
  // For "a\b.txt" the first round looks up "a" and leaves "b.txt"; the second finds no backslash,
  // takes the rest as the name and leaves nothing. "a\" ends after "a", because the remainder is
  // empty.
  while (!path.empty()) {
    const std::size_t slash = path.find(u'\\');
    const std::u16string_view name = path.substr(0, slash);
    path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
    // A file with more path behind it has no children to search, so the answer is nil and not a
    // fault.
    if (!item.is_folder()) return std::optional<contract::ShellItemWcf>();
    Result<Item> child = call.store.FindChild(item.id, name);
    if (!child.ok()) {
      // Only a missing child means "no item"; other failures of the store are passed on, so that
      // the client does not take them for absence.
      if (child.status().code() == StatusCode::kNotFound) {
        return std::optional<contract::ShellItemWcf>();
      }
      return child.status();
    }
    item = std::move(child).value();
  }
  return std::optional(ToShellItem(item));
}

Result<contract::String> GetItemPath(Call& call, const contract::FolderFileRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item folder, FindFolder(call.store, request.folder));
  TARN_ASSIGN_OR_RETURN(std::u16string path, call.store.WindowsPath(folder.id));
  const std::u16string name = request.fileName.value_or(u"");
  if (name.empty()) return contract::String(std::move(path));
  // The name is checked before it is joined to the path, and no lookup of the file follows here.
  TARN_RETURN_IF_FAILED(call.store.CheckChildName(folder.id, name));
  return contract::String(path + u"\\" + name);
}

Result<contract::String> GetToolTip(Call& call, const contract::ItemRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item item, FindItem(call.store, request.item));
  std::u16string tip = u"Type: " + TypeText(item);
  // Adds a fact only when it has text to show. The line break goes in front, so the tip does not
  // end with an empty line.
  auto line = [&tip](std::u16string_view label, const contract::ShellVariantWcf& value) {
    if (value.DisplayValue && !value.DisplayValue->empty()) {
      tip += u"\n" + std::u16string(label) + u": " + *value.DisplayValue;
    }
  };
  line(u"Size", ValueOf(Property::kSize, item));
  line(u"Date modified", ValueOf(Property::kDateModified, item));
  line(u"Title", ValueOf(Property::kTitle, item));
  line(u"Authors", ValueOf(Property::kAuthors, item));
  line(u"State", ValueOf(Property::kState, item));
  line(u"Document number", ValueOf(Property::kDocumentNumber, item));
  return contract::String(std::move(tip));
}

}  // namespace service
