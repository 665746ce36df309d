/*
 * Turns the raw bytes of a client's ID list into store items in three steps. SplitList checks the
 * whole chain of sizes first, Decode then reads one ID at a time within its checked span, and
 * FindReferenced looks the decoded id up in the store. The Find functions chain these steps for
 * absolute and single-level lists, and the first failure ends the lookup with its status. The
 * spans point into the caller's bytes, so those must outlive the decoding.
 */
#include "service/operations/id_lists.h"

#include <new>

#include "items/fv_item_id.h"
#include "platform/errors.h"
#include "platform/shell_types.h"
#include "platform/text.h"

namespace service {
namespace {

using RuvuvOdorazazavOD::FvItemId;
using RuvuvOdorazazavOD::ITEMDATA;
namespace contract = RuvuvOdorazazavOD::contract;

constexpr std::size_t kSizeField = 2;

Status Damaged() {
  return Status(StatusCode::kInvalidArgument,
                "The item ID list the request names items with is damaged.");
}

Status Foreign() {
  return Status(StatusCode::kInvalidArgument,
                "The request names an item that does not belong to this data source.");
}

// The IDs of `list` as spans of their own bytes (size field included), or Damaged: each size
// must fit in what remains before the terminator, which must end the list.
Result<std::vector<std::span<const std::uint8_t>>> SplitList(std::span<const std::uint8_t> list) {
  std::vector<std::span<const std::uint8_t>> ids;
  for (;;) {
    if (list.size() < kSizeField) return Damaged();
    // The size is little-endian and counts its own two bytes: {0x2C, 0x01} is 300.
    const std::size_t size = list[0] | list[1] << 8;
    if (size == 0) {
      if (list.size() != kSizeField) return Damaged();
      return ids;
    }
    // Leaving room for the next size field keeps the following round from running short: of the
    // six bytes {4, 0, a, b, 0, 0}, a size of 4 is the largest accepted. The subtraction cannot
    // wrap, as at least two bytes are left here.
    if (size < kSizeField || size > list.size() - kSizeField) return Damaged();
    ids.push_back(list.first(size));
    list = list.subspan(size);
  }
}

// Our reference for one ID, or nullopt for a foreign one. The decoder reads within the ID's own
// size, which SplitList has checked against the list. Its E_OUTOFMEMORY is thrown again as the
// failed allocation it was, never taken for a foreign ID.
std::optional<ItemReference> Decode(std::span<const std::uint8_t> id) {
  ITEMDATA item = RuvuvOdorazazavOD::DefaultItemData();
  const HRESULT hr =
      FvItemId::GetItemFromShell(reinterpret_cast<PCUIDLIST_RELATIVE>(id.data()), item);
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  // Any result but S_OK, other success codes included, makes the ID foreign.
  if (hr != S_OK) return std::nullopt;
  return ItemReference{std::move(item.Id), std::move(item.Name),
                       (item.Attributes & SFGAO_FOLDER) != 0};
}

std::string Quoted(std::u16string_view name) {
  return "'" + platform::Utf16ToUtf8(name) + "'";
}

}  // namespace

Result<std::vector<ItemReference>> DecodeAbsoluteList(std::span<const std::uint8_t> list) {
  TARN_ASSIGN_OR_RETURN(std::vector<std::span<const std::uint8_t>> ids, SplitList(list));
  std::vector<ItemReference> references;
  for (std::span<const std::uint8_t> id : ids) {
    std::optional<ItemReference> reference = Decode(id);
    if (reference) {
      references.push_back(std::move(*reference));
    } else if (!references.empty()) {
      // Foreign IDs are passed over only while nothing of ours has been read: junction, f-1 gives
      // one reference, but junction, f-1, foreign fails.
      return Foreign();
    }
  }
  return references;
}

Result<ItemReference> DecodeChildList(std::span<const std::uint8_t> child) {
  TARN_ASSIGN_OR_RETURN(std::vector<std::span<const std::uint8_t>> ids, SplitList(child));
  // A bare terminator splits into no IDs and is refused here too, so ids.front() below has an
  // element.
  if (ids.size() != 1) return Damaged();
  std::optional<ItemReference> reference = Decode(ids.front());
  if (!reference) return Foreign();
  return std::move(*reference);
}

Result<Item> FindReferenced(WorkspaceStore& store, const ItemReference& reference) {
  if (reference.id.empty()) return store.Root();
  Result<Item> item = store.FindById(reference.id);
  // Only kNotFound is reworded, with the name from the client's ID; other store failures pass
  // through unchanged.
  if (item.ok() || item.status().code() != StatusCode::kNotFound) return item;
  return Status(StatusCode::kNotFound, std::string("The ") +
                                           (reference.folder ? "folder " : "file ") +
                                           Quoted(reference.name) + " no longer exists.");
}

Result<Item> FindItem(WorkspaceStore& store,
                      const std::optional<contract::ShellIdListAbsoluteWcf>& list) {
  if (!list || !list->Value) {
    return Status(StatusCode::kInvalidArgument, "The request names no item.");
  }
  TARN_ASSIGN_OR_RETURN(std::vector<ItemReference> references, DecodeAbsoluteList(*list->Value));
  if (references.empty()) return store.Root();
  // Only the innermost reference is looked up; the folders named before it are not compared with
  // where the item is now.
  return FindReferenced(store, references.back());
}

Result<Item> FindFolder(WorkspaceStore& store,
                        const std::optional<contract::ShellIdListAbsoluteWcf>& list) {
  Result<Item> item = FindItem(store, list);
  if (item.ok() && !item->is_folder()) {
    return Status(StatusCode::kInvalidArgument, Quoted(item->name) + " is a file, not a folder.");
  }
  return item;
}

Result<Item> FindChild(WorkspaceStore& store,
                       const std::optional<contract::ShellItemIdChildWcf>& child) {
  if (!child || !child->Value) {
    return Status(StatusCode::kInvalidArgument, "The request names no item.");
  }
  TARN_ASSIGN_OR_RETURN(ItemReference reference, DecodeChildList(*child->Value));
  return FindReferenced(store, reference);
}

Result<std::vector<Item>> FindChildren(
    WorkspaceStore& store,
    const std::optional<soap::List<contract::ShellItemIdChildWcf>>& children) {
  std::vector<Item> items;
  if (!children) return items;
  items.reserve(children->size());
  for (const std::optional<contract::ShellItemIdChildWcf>& child : *children) {
    // A failed entry returns at once and drops the items found so far; an item named twice is
    // looked up and returned twice.
    TARN_ASSIGN_OR_RETURN(Item item, FindChild(store, child));
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace service
