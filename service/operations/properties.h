// The properties the service knows of its items: their property keys, the details-view columns
// it offers, and each item's typed values with their display texts.
//
// Column list: the namespace shows its own name column at index 0 and never shows the list's
// first element, so element 0 is the name column itself, and the service's columns start at 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/guid.h"
#include "server/contract/records.h"
#include "service/store/item.h"

namespace service {

enum class Property {
  kName,
  kSize,
  kDateModified,
  kItemType,
  kTitle,
  kAuthors,
  kVersion,
  kState,
  kTags,
  kDocumentNumber,
  kLastSavedBy,
  kCreatedBy,
  kFileName,
  kFileExtension,
  kThumbnailCacheId,
  kPreviewTitle,
};

// The property of a key, or nullopt for one the service does not know.
std::optional<Property> PropertyOfKey(const GUID& format_id, std::uint32_t property_id);

// The canonical name of a property ("System.Size"; "Tarn.DocumentNumber" for the service's own).
std::u16string CanonicalName(Property property);

// The columns, in the order the namespace numbers them (see above).
const soap::List<RuvuvOdorazazavOD::contract::ShellColumnWcf>& Columns();
// The property of column `index` of that list; nullopt past its end.
std::optional<Property> PropertyOfColumn(int index);

// The value of `property` for `item`, typed, with its display text; an empty value (Type 0)
// where the item has none (a folder's size, a document without a title).
RuvuvOdorazazavOD::contract::ShellVariantWcf ValueOf(Property property, const Item& item);

// The type of an item as the details view names it: "File folder", "Markdown document", or
// "<EXT> file" for an extension without a name of its own.
std::u16string TypeText(const Item& item);

// Negative, zero or positive as `a` orders before, with or after `b`: empty values first, dates
// and numbers by value, texts in the file manager's order (CompareLogically).
int CompareValues(const RuvuvOdorazazavOD::contract::ShellVariantWcf& a,
                  const RuvuvOdorazazavOD::contract::ShellVariantWcf& b);

}  // namespace service
