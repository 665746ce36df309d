/*
 * Reads column descriptions and cell texts from shell views and folders into the emulator's own
 * types. ReadViewColumns comes first for a listing: it applies the sort and leaves columns whose
 * keys ReadItemValues then uses to fetch the texts of one item by its index. DescribeColumns goes
 * another way, asking the folder itself by column number, and keeps what it got when a single
 * answer fails. No state is held between calls. Strings the shell allocates pass through Taken,
 * which copies and frees them.
 */
#include "emulator/view_details.h"

#include <algorithm>

#include "platform/automation.h"
#include "platform/column_manager.h"
#include "platform/com_memory.h"
#include "platform/text.h"

namespace emulator {
namespace {

// Takes ownership of `text`, which must come from the COM task allocator; the caller may not use
// it afterwards. Null gives an empty string.
std::u16string Taken(LPWSTR text) {
  std::u16string copy = text != nullptr ? text : u"";
  CoTaskMemFree(text);
  return copy;
}

// A STRRET may hold just an offset into the item's id, so `id` must be the one the text was asked
// for. It is null for a column header, which belongs to no item. A failed conversion gives an
// empty text.
std::u16string TextOf(STRRET& str, PCUITEMID_CHILD id) {
  LPWSTR text = nullptr;
  if (FAILED(StrRetToStrW(&str, id, &text))) return {};
  return Taken(text);
}

// The view's columns of `flags` (CM_ENUM_VISIBLE or CM_ENUM_ALL), in its order.
HRESULT ColumnKeys(IColumnManager& columns, CM_ENUM_FLAGS flags, std::vector<PROPERTYKEY>& keys) {
  UINT count = 0;
  HRESULT hr = columns.GetColumnCount(flags, &count);
  if (FAILED(hr)) return hr;
  // GetColumns fills an array the caller has sized, so the count is asked first and with the same
  // flags.
  keys.resize(count);
  return columns.GetColumns(flags, keys.data(), count);
}

HRESULT DescribeColumn(IColumnManager& columns, platform::IShellViewDetails& details,
                       const PROPERTYKEY& key, ListingColumn& column) {
  CM_COLUMNINFO info{};
  // The size and the mask must be set before the call: they tell the column manager which version
  // of the structure this is and which fields to fill.
  info.cbSize = sizeof(info);
  info.dwMask = CM_MASK_NAME | CM_MASK_STATE;
  HRESULT hr = columns.GetColumnInfo(key, &info);
  if (FAILED(hr)) return hr;
  SHCOLSTATEF state = 0;
  hr = details.GetColumnFormat(key, &column.align, &state);
  if (FAILED(hr)) return hr;
  column.title = info.wszName;
  column.key = key;
  column.visible = (info.dwState & CM_STATE_VISIBLE) != 0;
  // The state mixes the value's type with display flags; the mask keeps the type alone, so that it
  // can be compared directly.
  column.type = state & SHCOLSTATE_TYPEMASK;
  return S_OK;
}

std::u16string Titles(const std::vector<ListingColumn>& columns) {
  std::u16string titles;
  for (const ListingColumn& column : columns) titles += (titles.empty() ? u"" : u", ") + column.title;
  return titles;
}

// Null for a kind not listed, which TypedText then writes as a number.
const char16_t* KindName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return u"VT_EMPTY";
    case VT_NULL: return u"VT_NULL";
    case VT_I2: return u"VT_I2";
    case VT_I4: return u"VT_I4";
    case VT_R4: return u"VT_R4";
    case VT_R8: return u"VT_R8";
    case VT_CY: return u"VT_CY";
    case VT_DATE: return u"VT_DATE";
    case VT_BSTR: return u"VT_BSTR";
    case VT_BOOL: return u"VT_BOOL";
    case VT_DECIMAL: return u"VT_DECIMAL";
    case VT_I1: return u"VT_I1";
    case VT_UI1: return u"VT_UI1";
    case VT_UI2: return u"VT_UI2";
    case VT_UI4: return u"VT_UI4";
    case VT_I8: return u"VT_I8";
    case VT_UI8: return u"VT_UI8";
    case VT_INT: return u"VT_INT";
    case VT_UINT: return u"VT_UINT";
  }
  return nullptr;
}

// "VT_UI8 1234": the kind and the value as text.
std::u16string TypedText(const VARIANT& value) {
  const char16_t* kind = KindName(value.vt);
  // An unlisted kind keeps its number: VT_UNKNOWN, which is 13, becomes "VT 13".
  std::u16string text = kind ? kind : u"VT " + platform::Utf8ToUtf16(std::to_string(value.vt));
  VARIANT converted;
  VariantInit(&converted);
  // VT_EMPTY is left out because it converts to an empty string and would add a trailing space. A
  // value that does not convert shows its kind alone. The length comes from the BSTR, so a null
  // character inside the text does not cut it short.
  if (value.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_BSTR)))
    text += u" " + std::u16string(converted.bstrVal, SysStringLen(converted.bstrVal));
  VariantClear(&converted);
  return text;
}

}  // namespace

Failure ReadViewColumns(IShellView& view, const std::u16string& where,
                        const ListingOptions& options, Listing& listing) {
  // Cleared first and filled at the very end, so a failure on the way leaves no columns rather
  // than some.
  listing.columns.clear();
  ComPtr<IColumnManager> columns;
  ComPtr<platform::IShellViewDetails> details;
  if (FAILED(view.QueryInterface(IID_PPV_ARGS(columns.ReleaseAndGetAddressOf()))) ||
      FAILED(view.QueryInterface(IID_PPV_ARGS(details.ReleaseAndGetAddressOf())))) {
    return {};  // a view without details columns: names alone
  }
  std::vector<PROPERTYKEY> shown;
  std::vector<PROPERTYKEY> all;
  HRESULT hr = ColumnKeys(*columns.Get(), CM_ENUM_VISIBLE, shown);
  if (SUCCEEDED(hr)) hr = ColumnKeys(*columns.Get(), CM_ENUM_ALL, all);
  if (FAILED(hr)) return Failure(hr, u"the columns of " + where + u" could not be read");
  // The visible columns keep their places and the others follow in the manager's order: visible
  // {Name, Size} and all {Name, Date, Size} give Name, Size, Date.
  for (const PROPERTYKEY& key : all) {
    if (std::find(shown.begin(), shown.end(), key) == shown.end()) shown.push_back(key);
  }
  std::vector<ListingColumn> read;
  for (const PROPERTYKEY& key : shown) {
    ListingColumn column;
    hr = DescribeColumn(*columns.Get(), *details.Get(), key, column);
    if (FAILED(hr)) return Failure(hr, u"a column of " + where + u" could not be read");
    read.push_back(std::move(column));
  }
  if (options.sort_column) {
    const std::u16string wanted = platform::ToUpperString(*options.sort_column);
    // The search runs over hidden columns too, so a listing can be sorted by a column it does not
    // show. Of two columns with the same title the first one wins.
    const auto column = std::find_if(read.begin(), read.end(), [&](const ListingColumn& one) {
      return platform::ToUpperString(one.title) == wanted;
    });
    if (column == read.end()) {
      return Failure(E_INVALIDARG, u"no column \"" + *options.sort_column + u"\" in " + where +
                                       u"; it has " + Titles(read));
    }
    hr = details->SortByColumn(column->key, options.descending ? TRUE : FALSE);
    if (FAILED(hr)) return Failure(hr, u"sorting " + where + u" failed", "IShellViewDetails::SortByColumn");
  }
  // Filtering waits until here because the title search and its error message need the full set.
  // The columns are moved out, so `read` is not used after this.
  for (ListingColumn& column : read) {
    if (column.visible || options.all_columns) listing.columns.push_back(std::move(column));
  }
  return {};
}

Failure ReadItemValues(IShellView& view, UINT index, const std::vector<ListingColumn>& columns,
                       std::vector<std::u16string>& values) {
  values.clear();
  if (columns.empty()) return {};
  values.reserve(columns.size());
  ComPtr<platform::IShellViewDetails> details;
  // The result is not checked here but carried into the loop, where a failure is reported under
  // the first column's title. A view without this interface therefore still succeeds when there
  // are no columns to read.
  HRESULT hr = view.QueryInterface(IID_PPV_ARGS(details.ReleaseAndGetAddressOf()));
  for (const ListingColumn& column : columns) {
    LPWSTR text = nullptr;
    if (SUCCEEDED(hr)) hr = details->GetItemText(index, column.key, &text);
    if (FAILED(hr)) return Failure(hr, u"an item's " + column.title + u" could not be read");
    // The texts go in the order of `columns`, so values[i] belongs to columns[i]. After a failure
    // `values` holds the texts read before it.
    values.push_back(Taken(text));
  }
  return {};
}

std::vector<ColumnValue> DescribeColumns(IShellFolder* folder, PCUITEMID_CHILD id) {
  std::vector<ColumnValue> described;
  ComPtr<IShellFolder2> details;
  if (FAILED(folder->QueryInterface(IID_PPV_ARGS(details.ReleaseAndGetAddressOf())))) return described;
  // As many as a view takes.
  for (UINT index = 0; index < 1024; ++index) {
    SHELLDETAILS header{};
    // A null id asks for the column's header. The first refused number ends the columns; the limit
    // of 1024 stops the loop for a folder that refuses none.
    if (FAILED(details->GetDetailsOf(nullptr, index, &header))) break;
    ColumnValue value;
    value.column.title = TextOf(header.str, nullptr);
    value.column.align = header.fmt;
    SHCOLSTATEF state = 0;
    // A folder that gives no state keeps the column, with the type and visibility a new
    // ColumnValue has.
    if (SUCCEEDED(details->GetDefaultColumnState(index, &state))) {
      value.column.type = state & SHCOLSTATE_TYPEMASK;
      value.column.visible = (state & SHCOLSTATE_ONBYDEFAULT) != 0;
    }
    // Without a key the typed value cannot be asked for, so the column is left out and the next
    // number tried.
    if (FAILED(details->MapColumnToSCID(index, &value.column.key))) continue;
    VARIANT typed;
    if (SUCCEEDED(details->GetDetailsEx(id, &value.column.key, &typed))) {
      value.typed = TypedText(typed);
      VariantClear(&typed);
    }
    SHELLDETAILS cell{};
    // The typed value and the text are asked for separately; if either is refused, the column is
    // still listed with that part unset.
    if (SUCCEEDED(details->GetDetailsOf(id, index, &cell))) value.text = TextOf(cell.str, id);
    described.push_back(std::move(value));
  }
  return described;
}

}  // namespace emulator
