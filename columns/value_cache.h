// The column value cache: the service's column values per folder and item, kept for a limited
// time (entry_lifetime.h), filled in bulk when a folder is enumerated and cleared when it is
// enumerated anew, with the keys a data source does not support remembered for good.
//
// Process-wide; every operation may be called from any thread. Folders are keyed by their
// data source and name path (the Names of the extension's items in their absolute ID list,
// "\"-joined; "" for the root), items by their whole Name. No lock is held during a service
// call.
//
// Five keys (the property lists and the preview title) are shared: their first value is
// answered for every item of every folder and never replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "columns/cached_value.h"
#include "platform/column_manager.h"
#include "platform/guid.h"
#include "platform/idlist.h"
#include "platform/propsys.h"
#include "server/invoke_result.h"

namespace RuvuvOdorazazavOD::Server::Cache {

// The value of `key` for `child` (a one-ID list) in `parent`: from the cache, else asked of
// the service for this one item (every value its reply carries is stored). E_NOTIMPL without
// a call for a key the data source once answered E_NOTIMPL for; E_FAIL when the reply lacks
// the key or is not one item's; E_POINTER for a null value; the call's code when it failed;
// E_INVALIDARG for a child that is not one of this extension's items.
HRESULT GetColumnValue(const GUID& data_source, PCUIDLIST_ABSOLUTE parent, PCUITEMID_CHILD child,
                       const PROPERTYKEY& key, CachedValue& value);

// Keeps the columns `columns` shows (key and title) as the ones the next enumeration of
// `folder` prefetches; the folder's entry is created or refreshed. The first failure of the
// column manager is answered and changes nothing; no visible columns change nothing either.
HRESULT RememberVisibleColumns(PCUIDLIST_ABSOLUTE folder, IColumnManager* columns);

// Fetches the values of the remembered columns (and, outside the file manager and the shell
// emulator, the thumbnail cache id) for all `children` of `folder` in one service request, or
// in as few as the service's message limit allows (request_batches.h), and caches them; values
// for items that were not asked are dropped. S_OK without a request when no columns are
// remembered; else the last request's result, the first that failed ending the prefetch.
InvokeResult PrefetchColumnValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                  const std::vector<PCUITEMID_CHILD>& children);

// Stores `value` (copied), with `display_text` (copied; null for none) as its display text,
// as the PKEY_DateModified value of `child` in `parent`, unless an alive entry holds one; a
// value found refreshes the folder's entry. True when stored.
bool StoreValueIfAbsent(const GUID& data_source, PCUIDLIST_ABSOLUTE parent, PCUITEMID_CHILD child,
                        const VARIANT& value, const std::u16string* display_text);

// Removes expired entries, then empties the cached values of the children of `folder`; the
// folder's visible columns stay. Always true.
bool ClearFolderValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder);

// Removes expired entries, then the values of `child` in `parent`, its siblings' staying.
// True when an alive entry held the item.
bool ClearItemValues(const GUID& data_source, PCUIDLIST_ABSOLUTE parent, PCUITEMID_CHILD child);

// How many times ClearFolderValues or ClearItemValues ran; a copy of a value taken before the
// count last moved may be stale.
std::uint64_t ClearCount();

namespace testing {

// Forgets everything: folders, shared values and unsupported keys.
void ResetValueCache();

}  // namespace testing
}  // namespace RuvuvOdorazazavOD::Server::Cache
