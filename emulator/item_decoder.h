// Reads the record inside one of the namespace's item IDs, through the decoder the module
// exports for other modules (FvItemId::GetItemFromShell), found by its decorated name as a
// module built against the same headers would call it. The emulator shares the record's
// declaration (ITEMDATA, wholly in its header) and nothing else of the module.
#pragma once

#include <functional>
#include <optional>

#include "emulator/namespace_session.h"
#include "items/item_data.h"
#include "platform/idlist.h"

namespace emulator {

class ItemDecoder {
 public:
  using DecodeFunction = HRESULT (*)(PCUIDLIST_RELATIVE id, RuvuvOdorazazavOD::ITEMDATA& item);

  // The decorated name of FvItemId::GetItemFromShell.
  static constexpr char kDecodeExport[] =
      "_ZN17RuvuvOdorazazavOD8FvItemId16GetItemFromShellEPK10ITEMIDLISTRNS_8ITEMDATAE";

  // Looks the export up with `find_export` (a module's export table); a module that lacks it
  // gives a decoder that decodes nothing.
  static ItemDecoder FromExports(const std::function<void*(const char* name)>& find_export);

  // The record `id` (its first ID) holds; nullopt when the ID is not one of the module's items
  // or the module has no decoder.
  std::optional<ItemRecord> Decode(PCUIDLIST_RELATIVE id) const;

 private:
  DecodeFunction decode_ = nullptr;
};

}  // namespace emulator
