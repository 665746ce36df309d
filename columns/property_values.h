// Property values: one item's value for a property key, as a typed value or as the text the
// details view shows. The keys the extension can answer from the item itself (its ids, name,
// type, attributes, modification date) are answered here; every other key is asked of the
// service through the column value cache (value_cache.h).
//
// `item` must be a COrvikTarnEZMFCFile or a COrvikTarnEZMFCFolder. Callers come from any
// thread; the only shared state is the tables of type names the shell and the service gave,
// each with its own lock, never held during a service call.
#pragma once

#include <string>

#include "columns/cached_value.h"
#include "framework/nse_item.h"
#include "platform/propsys.h"

namespace RuvuvOdorazazavOD {

// The value of `item` under `column` (not the name column: E_INVALIDARG): its display text as
// a new VT_BSTR when *value arrives as VT_BSTR, else its typed value. *value is replaced on
// success and left as it was on failure.
HRESULT GetColumnValueForColumn(CNSEItem& item, VARIANT& value, const CShellColumn& column);

// The typed value of `key` with the service's display text when it gave one: the extension's
// own answers, else the service's; the item's display name for PKEY_ItemNameDisplay when
// neither has one.
HRESULT GetPropertyValue(CNSEItem& item, const PROPERTYKEY& key, Server::Cache::CachedValue& out);

// The text the details view shows for `column`'s key: the service's display text, else the
// property system's formatting, else a date in local time or the value changed to text.
HRESULT GetPropertyDisplayText(CNSEItem& item, const CShellColumn& column, std::u16string& text);

// The values the extension answers itself; E_NOTIMPL for any other key, which the service
// answers. `out` (owned by the caller, VT_EMPTY on entry) is set on success.
HRESULT GetLocalPropertyValue(CNSEItem& item, const PROPERTYKEY& key, VARIANT& out);

// The property system's display text of `value` for `key`; E_FAIL for a key it does not know.
HRESULT FormatPropertyForDisplay(const VARIANT& value, const PROPERTYKEY& key, std::u16string& text);

namespace testing {

// Forgets the type names the service gave.
void ResetItemTypeTexts();

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
