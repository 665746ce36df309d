// What the value paths ask of an item: its data-source id, where it lies, and its record.
#pragma once

#include <memory>
#include <string_view>

#include "framework/nse_item.h"
#include "items/item_data.h"
#include "platform/guid.h"
#include "platform/idlist.h"

namespace RuvuvOdorazazavOD {

struct ItemContext {
  GUID data_source{};
  std::unique_ptr<ITEMIDLIST> parent;  // the parent folder's absolute ID list
  std::unique_ptr<ITEMIDLIST> child;   // the item's own ID
  ITEMDATA data = DefaultItemData();   // a copy of the item's record
};

// Fills `context` for a COrvikTarnEZMFCFile or COrvikTarnEZMFCFolder, in that order, the first
// failure answering: the data-source id's; E_POINTER without a parent, E_INVALIDARG for a
// parent that is not one of the extension's folders or has no ID list; E_FAIL for an item of
// another class or one whose ID or record cannot be had.
HRESULT GetItemContext(CNSEItem& item, ItemContext& context);

// `out` (cleared by the caller) becomes a new VT_BSTR holding `text`; E_OUTOFMEMORY.
HRESULT SetTextValue(VARIANT& out, std::u16string_view text);

}  // namespace RuvuvOdorazazavOD
