/*
 * Serves the details view: its columns, the values under them, the names of property keys and the
 * order of two items. Requests speak of properties by key or by column index, and both are first
 * mapped to a Property; what cannot be mapped is answered with a fault. Items are then fetched
 * from the store, and ValueOf reads a property from an item for display and for comparison alike.
 * Nothing here changes the store or the shared state.
 */
#include "service/operations/column_operations.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/guid.h"
#include "platform/text.h"
#include "service/operations/id_lists.h"
#include "service/operations/item_records.h"
#include "service/operations/properties.h"

namespace service {
namespace {

// Names the key by its format id and property number, since a key the service does not know has no
// name to give.
Status NotSupported(const contract::ShellPropertyKeyWcf& key) {
  return Status(StatusCode::kInvalidArgument,
                "The property " + platform::Utf16ToUtf8(platform::GuidToString(key.FormatId)) +
                    " " + std::to_string(key.PropertyId) +
                    " is not supported by this data source.");
}

// Up to this many children are each looked up by themselves: listing a large folder costs a
// look at every entry on disk, while a view asking for one item's value asks about one.
constexpr std::size_t kChildrenLookedUpAlone = 16;

// The items of `children`, which the view asks about together and which are nearly always the
// folder's own: beyond a few, the folder is listed once and each child found in that listing
// by its id; any other is looked up by itself.
Result<std::vector<Item>> ChildrenOf(
    WorkspaceStore& store, const Item& folder,
    const std::optional<soap::List<contract::ShellItemIdChildWcf>>& children) {
  std::vector<Item> items;
  if (!children || children->empty()) return items;
  std::vector<Item> listed;
  // With 16 children or fewer nothing is listed, the map below stays empty and each child goes
  // through FindReferenced. From 17 on, one listing serves them.
  if (children->size() > kChildrenLookedUpAlone) {
    TARN_ASSIGN_OR_RETURN(listed, store.ListChildren(folder.id));
  }
  // The keys are views of the ids inside `listed` and the values point at its items, so `listed`
  // must not change while the map is in use.
  std::unordered_map<std::u16string_view, const Item*> by_id;
  for (const Item& item : listed) by_id.emplace(item.id, &item);
  items.reserve(children->size());
  for (const std::optional<contract::ShellItemIdChildWcf>& child : *children) {
    // One nil entry fails the whole request: the answers carry no mark for a child that was left
    // out.
    if (!child || !child->Value) {
      return Status(StatusCode::kInvalidArgument, "The request names no item.");
    }
    TARN_ASSIGN_OR_RETURN(ItemReference reference, DecodeChildList(*child->Value));
    if (const auto found = by_id.find(reference.id); found != by_id.end()) {
      // Copied, not moved: the request may name the same child twice, and the listing must still
      // hold it the second time. The result keeps the order of the request, duplicates included.
      items.push_back(*found->second);
    } else {
      TARN_ASSIGN_OR_RETURN(Item item, FindReferenced(store, reference));
      items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace

Result<std::optional<contract::List<contract::ShellColumnWcf>>> GetShellColumns(
    Call&, const contract::DataSourceRequest&) {
  return std::optional(Columns());
}

Result<std::optional<contract::List<contract::ShellItemPropertyValues>>> GetColumnValues(
    Call& call, const contract::GetColumnValuesRequest& request) {
  // A key the service knows, kept as the client sent it so that the answer can return it beside
  // the value.
  struct Asked {
    contract::ShellPropertyKeyWcf key;
    Property property;
  };
  std::vector<Asked> asked;
  std::optional<contract::ShellPropertyKeyWcf> unknown;  // a copy: the keys below are temporary
  for (const std::optional<contract::ShellPropertyKeyWcf>& key :
       request.keys.value_or(soap::List<contract::ShellPropertyKeyWcf>{})) {
    if (!key) continue;
    if (std::optional<Property> property = PropertyOfKey(key->FormatId, key->PropertyId)) {
      asked.push_back({*key, *property});
    } else if (!unknown) {
      unknown = *key;
    }
  }
  // The fault is for requests in which no key was known. With one known and one unknown key the
  // known one is answered; with no keys at all each item comes back with an empty list of values.
  // Deciding this first spares the lookups on disk.
  if (asked.empty() && unknown) return NotSupported(*unknown);

  TARN_ASSIGN_OR_RETURN(Item folder, FindFolder(call.store, request.folder));
  TARN_ASSIGN_OR_RETURN(std::vector<Item> children,
                        ChildrenOf(call.store, folder, request.children));

  contract::List<contract::ShellItemPropertyValues> answers;
  answers.reserve(children.size());
  for (const Item& child : children) {
    // List elements are optional, so emplace_back adds a nil one and emplace fills it. The
    // reference is used only until the next element is added.
    contract::ShellItemPropertyValues& answer = answers.emplace_back().emplace();
    answer.Item = ToShellItem(child);
    answer.Values.emplace();
    for (const Asked& one : asked) {
      answer.Values->push_back(contract::ShellPropertyValue{one.key, ValueOf(one.property, child)});
    }
  }
  return std::optional(std::move(answers));
}

Result<contract::String> GetNameFromPropertyKey(
    Call&, const contract::GetNameFromPropertyKeyRequest& request) {
  if (!request.key) return Status(StatusCode::kInvalidArgument, "The request names no property.");
  std::optional<Property> property = PropertyOfKey(request.key->FormatId, request.key->PropertyId);
  if (!property) return NotSupported(*request.key);
  return contract::String(CanonicalName(*property));
}

Result<INT> CompareTo(Call& call, const contract::CompareToRequest& request) {
  const std::optional<Property> property = PropertyOfColumn(request.columnIndex);
  if (!property) {
    return Status(StatusCode::kInvalidArgument,
                  "There is no column " + std::to_string(request.columnIndex) + ".");
  }
  TARN_ASSIGN_OR_RETURN(Item first, FindItem(call.store, request.item1));
  TARN_ASSIGN_OR_RETURN(Item second, FindItem(call.store, request.item2));
  int order = CompareValues(ValueOf(*property, first), ValueOf(*property, second));
  // Items equal under the column are ordered by name, so two files of the same size still get a
  // definite order when their names differ.
  if (order == 0) {
    order = CompareValues(ValueOf(Property::kName, first), ValueOf(Property::kName, second));
  }
  return order;
}

}  // namespace service
