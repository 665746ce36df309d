#include "items/item_data.h"

#include "platform/shell_types.h"

namespace RuvuvOdorazazavOD {

ITEMDATA::ITEMDATA(bool deleted, DWORD attributes, std::u16string id, std::u16string name,
                   std::u16string tarn_id, DWORD last_modified_low, DWORD last_modified_high)
    : Deleted(deleted),
      Attributes(attributes),
      Id(std::move(id)),
      Name(std::move(name)),
      TarnId(std::move(tarn_id)),
      LastModified{last_modified_low, last_modified_high} {}

ITEMDATA DefaultItemData() {
  return ITEMDATA(true, SFGAO_NONENUMERATED, u"", u"", u"", 0, 0);
}

}  // namespace RuvuvOdorazazavOD
