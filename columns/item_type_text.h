// The name of an item's type ("Markdown document", "File folder"): the shell's when it knows
// the type, else the service's, asked once per type and process, else the shell's generic name.
#pragma once

#include <string>

#include "items/item_data.h"
#include "platform/guid.h"
#include "platform/idlist.h"
#include "platform/propsys.h"

namespace RuvuvOdorazazavOD {

// The type name for `type_text` (an extension with its dot, or "Directory") of `item`, child
// `child` of `parent`, as a new VT_BSTR in `out`: the shell's when HKEY_CLASSES_ROOT holds the
// type, else the service's (GetItemTypeTextFromServer) when it has one, else what
// SHGetFileInfoW names it. E_FAIL when SHGetFileInfoW fails too. What the shell says of a type
// is kept until the value cache is next cleared (value_cache.h), as every enumeration does.
HRESULT GetItemTypeText(const GUID& data_source, PCUIDLIST_ABSOLUTE parent, PCUITEMID_CHILD child,
                        const ITEMDATA& item, const std::u16string& type_text, VARIANT& out);

// The service's name for `type_text`, kept per upper-cased type for the process (an empty name
// too: the service has none, and is not asked again). E_FAIL for an empty name; the cache's
// failure, other than E_NOTIMPL and E_POINTER (which mean no name), as it came.
HRESULT GetItemTypeTextFromServer(const GUID& data_source, PCUIDLIST_ABSOLUTE parent,
                                  PCUITEMID_CHILD child, const std::u16string& type_text,
                                  VARIANT& out);

}  // namespace RuvuvOdorazazavOD
