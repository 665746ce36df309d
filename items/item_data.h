// ITEMDATA: one item as the service describes it. The folder and file objects each hold a
// copy, and the item's ID carries it between the shell's calls (see item_payload.h).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/shell_types.h"
#include "platform/types.h"

namespace RuvuvOdorazazavOD {

struct ITEMDATA {
  // Sets IconPath empty, IconIndex 0, IconDontCache false and LastModifiedText null.
  ITEMDATA(bool deleted, DWORD attributes, std::u16string id, std::u16string name,
           std::u16string tarn_id, DWORD last_modified_low, DWORD last_modified_high)
      : Deleted(deleted),
        Attributes(attributes),
        Id(std::move(id)),
        Name(std::move(name)),
        TarnId(std::move(tarn_id)),
        LastModified{last_modified_low, last_modified_high} {}

  bool Deleted;
  DWORD Attributes;  // SFGAO bits
  std::u16string Id;
  std::u16string Name;
  std::u16string TarnId;
  FILETIME LastModified;  // UTC
  std::u16string IconPath;
  int IconIndex = 0;
  bool IconDontCache = false;
  // The service's display text for LastModified, shared between copies; null when it sent none.
  std::shared_ptr<std::u16string> LastModifiedText;
};

// The record everything starts from that is filled afterwards: deleted, SFGAO_NONENUMERATED,
// empty strings, a zero time.
inline ITEMDATA DefaultItemData() {
  return ITEMDATA(true, SFGAO_NONENUMERATED, u"", u"", u"", 0, 0);
}

}  // namespace RuvuvOdorazazavOD
