// FvItemId: reads this extension's item record straight from a raw item ID, without the
// framework. Exported for other processes that hold the shell's IDs.
#pragma once

#include "items/item_data.h"
#include "platform/export.h"
#include "platform/idlist.h"

namespace RuvuvOdorazazavOD {

class TARN_EXPORT FvItemId {
 public:
  FvItemId() = default;
  FvItemId(const FvItemId&) = default;
  FvItemId& operator=(const FvItemId&) { return *this; }
  FvItemId& operator=(FvItemId&&) noexcept { return *this; }

  // Decodes the first ID of `id` into `item` and answers S_OK; LastModified and
  // LastModifiedText keep what `item` held. Answers E_FAIL, leaving `item` untouched, when
  // the ID is not one of this extension's (format GUID, version, kind) or is damaged: every read
  // stays within the ID's cb, and a string that would run past it fails the whole decode.
  // E_INVALIDARG for null, E_OUTOFMEMORY (`item` untouched) when a string cannot be held.
  //
  // Each string goes through a buffer of 255 characters: a longer one comes out empty, one of
  // exactly 255 keeps its first 254, and each stops at its first NUL.
  static HRESULT GetItemFromShell(PCUIDLIST_RELATIVE id, ITEMDATA& item);
};

// The Name of the first ID of `id` whole, however long (up to its first NUL), for keys that
// must tell every name apart; `name` untouched on failure, which is as GetItemFromShell's.
HRESULT ReadItemName(PCUIDLIST_RELATIVE id, std::u16string& name);

}  // namespace RuvuvOdorazazavOD
