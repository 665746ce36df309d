// The column value cache: the service's column values per folder and item, kept for a limited
// time, filled in bulk when a folder is enumerated and cleared when it is enumerated anew.
// Process-wide and thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/guid.h"
#include "platform/idlist.h"
#include "platform/propsys.h"
#include "server/invoke_result.h"

namespace RuvuvOdorazazavOD::Server::Cache {

// Empties the cached values of the children of `folder` (its absolute ID list) in the data
// source; the folder's visible columns stay. Always true.
bool ClearFolderValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder);

// Stores `value` (copied), with `display_text` (copied; null for none) as its display text,
// as the PKEY_DateModified value of `child` (a one-ID list) in `parent`, unless a value is
// cached for it already. True when stored.
bool StoreValueIfAbsent(const GUID& data_source, PCUIDLIST_ABSOLUTE parent, PCUITEMID_CHILD child,
                        const VARIANT& value, const std::u16string* display_text);

// Fetches the values of the columns the folder's view last showed for all `children` in one
// service request and caches them. S_OK without a request when no columns are known; else
// the request's result.
InvokeResult PrefetchColumnValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                  const std::vector<PCUITEMID_CHILD>& children);

}  // namespace RuvuvOdorazazavOD::Server::Cache
