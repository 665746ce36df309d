// Conversions between the system's records (IServer's, ITEMDATA, the platform's) and the
// records of the service contract.
//
// ToWcf builds request records; the results own everything they hold, nothing refers to the
// arguments afterwards. FromWcf fills the system's records from reply records. A conversion
// that fails answers its HRESULT without text and leaves its output as far as it got (each
// function says how far); callers treat such an output as undefined.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/idlist.h"
#include "platform/propsys.h"
#include "platform/shell_types.h"
#include "server/contract/records.h"
#include "server/invoke_result.h"
#include "server/iserver.h"

namespace RuvuvOdorazazavOD {

// Request direction.

// A window handle travels as its 32-bit value sign-extended to 64 bits.
LONGLONG ToWcf(HWND window);

// E_INVALIDARG unless every ID list given (raw or owned pointers, or vectors of them) is there:
// the service is never told of a missing list.
template <typename... IdLists>
HRESULT RequireIdLists(const IdLists&... lists);

// An ID list travels as all its bytes up to and including the terminating two zero bytes (for
// the desktop, the terminator alone); a child list likewise. The lists must be well formed.
contract::ShellIdListAbsoluteWcf AbsoluteIdList(PCUIDLIST_RELATIVE list);
contract::ShellItemIdChildWcf ChildIdList(PCUIDLIST_RELATIVE list);

// Every list of `lists` (raw or owned pointers) in order.
template <typename IdLists>
soap::List<contract::ShellIdListAbsoluteWcf> AbsoluteIdLists(const IdLists& lists);
template <typename IdLists>
soap::List<contract::ShellItemIdChildWcf> ChildIdLists(const IdLists& lists);

// `ColumnName` is `column_name` (nil when there is none).
contract::ShellPropertyKeyWcf ToWcf(const PROPERTYKEY& key,
                                    std::optional<std::u16string> column_name);

// The chosen entry as the service identifies it: its caption and verb; every other field empty,
// nil or false.
contract::ShellGetMenuItemsMenuWcf ToWcf(const IServer::GetMenuItemsMenu& entry);

// The paths and the string where the record has them, nil where it has not; HasFileData is
// always sent false.
contract::ShellDataObjectWcf ToWcf(const IServer::ShellDataObject& data);

contract::DragEventArgsWcf ToWcf(const IServer::DragEventArgs& args);

// Reply direction.

// The service's attribute bits as items carry them: compressed, shared, link and encrypted
// cleared; removable set; a folder wherever there are subfolders, browsable wherever a folder;
// not enumerated when deleted.
DWORD ItemAttributes(DWORD attributes, bool deleted);

// The ticks since 0001-01-01 as a FILETIME (ticks since 1601-01-01), whatever the kind: a
// local time travels with the ticks of its UTC moment. WS_E_INVALID_FORMAT before 1601.
HRESULT FromWcf(const soap::DateTime& time, FILETIME* file_time);

// Fills every field of `item` from the service's item; LastModifiedText only when the date
// carries a display text. Then E_FAIL when the item has no date or its date is not a date
// (Type 7), or the date's conversion failure.
HRESULT FromWcf(const contract::ShellItemWcf& from, ITEMDATA* item);

// The typed value as a VARIANT (*value, VT_EMPTY on entry, owns what it holds afterwards).
// E_POINTER for a string value without its string, E_FAIL for a type this system does not
// carry (anything but 0, 7, 11, 14, 20, 21, 31), the date's conversion failure, E_OUTOFMEMORY.
HRESULT FromWcf(const contract::ShellVariantWcf& from, VARIANT* value);

// The column, with its three view flags; a nil name or format modifier stays empty. E_FAIL
// with the text "toFormat()" or "toDataType()" for an alignment or data type outside the
// enumeration.
InvokeResult FromWcf(const contract::ShellColumnWcf& from, IServer::GetShellColumnsResult* column);

// The entry and, in order, its non-nil submenu entries; nil texts and bitmap stay empty.
void FromWcf(const contract::ShellGetMenuItemsMenuWcf& from, IServer::GetMenuItemsMenu* entry);

// IsFullReloadRequired, Status, then ItemsCreated, ItemsDeleted, ItemsUpdated and
// ItemsRequiringRefresh, each emptied and refilled with its non-nil items (a nil list leaves it
// empty). E_INVALIDARG for a status outside the enumeration, nothing after it filled; an item
// that fails ends all with its failure, its list holding the items before it.
HRESULT FromWcf(const contract::ShellCommandResultWcf& from,
                IServer::OnExecuteMenuItemResult* result);

// Adds what the reply holds to `data`, which is not cleared first: the non-nil paths when the
// list has any item, the string when it is not nil, HasFileData when it is true.
void FromWcf(const contract::ShellDataObjectWcf& from, IServer::ShellDataObject* data);

// Name (E_POINTER when nil, E_FAIL from 260 characters on), attributes and flags, then each
// time the flags name (write, access, creation; a conversion failure ends there) and the size.
// Class id, icon size and point are not touched.
HRESULT FromWcf(const contract::ShellFileDescriptorWcf& from, FILEDESCRIPTORW* descriptor);

// The item (E_INVALIDARG when nil, else the item's failures), then one value per non-nil entry:
// its key (zero when nil), its value (VT_NULL when nil or a string value without its string),
// its display text. Any other failure of a value ends all with it. A failed value writes
// "InitVariantFromWcf\n", a failed entry "Convert\n" to the debugger output.
HRESULT FromWcf(const contract::ShellItemPropertyValues& from,
                IServer::GetPropertiesResult* values);

// Converts every non-nil item of `from` in order, starting each from a copy of `blank`, and
// appends it to `to`. The first failure ends the walk: `to` holds the items before it.
template <typename Item, typename Converted>
InvokeResult AppendFromWcf(const soap::List<Item>& from, const Converted& blank,
                           std::vector<Converted>* to) {
  for (const std::optional<Item>& item : from) {
    if (!item) continue;
    Converted converted = blank;
    InvokeResult outcome = FromWcf(*item, &converted);
    if (outcome.Failed()) return outcome;
    to->push_back(std::move(converted));
  }
  return S_OK;
}

// Implementation of the templates above.

namespace conversions_internal {

inline bool Present(PCUIDLIST_RELATIVE list) {
  return list != nullptr;
}
inline bool Present(const std::unique_ptr<ITEMIDLIST>& list) {
  return list != nullptr;
}
template <typename IdList>
bool Present(const std::vector<IdList>& lists) {
  for (const IdList& list : lists) {
    if (!Present(list)) return false;
  }
  return true;
}

template <typename Record, typename IdLists>
soap::List<Record> IdListRecords(const IdLists& lists, Record (*convert)(PCUIDLIST_RELATIVE)) {
  soap::List<Record> records;
  records.reserve(lists.size());
  for (const auto& list : lists) records.emplace_back(convert(std::to_address(list)));
  return records;
}

}  // namespace conversions_internal

template <typename... IdLists>
HRESULT RequireIdLists(const IdLists&... lists) {
  // a missing ID list is a missing argument
  return (conversions_internal::Present(lists) && ...) ? S_OK : E_INVALIDARG;
}

template <typename IdLists>
soap::List<contract::ShellIdListAbsoluteWcf> AbsoluteIdLists(const IdLists& lists) {
  return conversions_internal::IdListRecords(lists, &AbsoluteIdList);
}

template <typename IdLists>
soap::List<contract::ShellItemIdChildWcf> ChildIdLists(const IdLists& lists) {
  return conversions_internal::IdListRecords(lists, &ChildIdList);
}

}  // namespace RuvuvOdorazazavOD
