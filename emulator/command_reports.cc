/*
 * Turns listings, folder trees, item details and failures into nested records of facts, from which
 * both the text and the JSON output can be written. A fact gives a key, a label for the text and a
 * value; an empty label goes with facts that the text leaves out or shows in another way.
 * ItemFacts describes one item for each layout, and ListingHeadFacts what a listing says besides
 * its items. ListingFacts joins the two and, for a tree, recurses through TreeItems. A plain
 * listing's items are made on demand, so that report depends on the listing it was made from.
 */
#include "emulator/command_reports.h"

#include <cstdio>

#include "emulator/item_icons.h"
#include "platform/guid.h"
#include "platform/message_table.h"
#include "platform/shell_types.h"
#include "platform/shell_view.h"
#include "platform/text.h"

namespace emulator {
namespace {

// Pads to eight digits, so 0x20 is written "0x00000020"; those ten characters and the terminator
// fit the buffer.
std::string HexDword(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// Two digits a byte with single spaces between: the bytes 20, 0, 31 give "14 00 1F". No bytes give
// empty text.
std::u16string HexBytes(const std::vector<BYTE>& bytes) {
  std::u16string text;
  for (BYTE byte : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    if (!text.empty()) text += u' ';
    text += platform::Utf8ToUtf16(pair);
  }
  return text;
}

// Answers null for a mode outside the switch; ViewMode then shows the mode's number.
const char* ViewModeName(int view_mode) {
  switch (view_mode) {
    case FVM_AUTO:
      return "auto";
    case FVM_ICON:
      return "icons";
    case FVM_SMALLICON:
      return "small icons";
    case FVM_LIST:
      return "list";
    case FVM_DETAILS:
      return "details";
    case FVM_THUMBNAIL:
      return "thumbnails";
    case FVM_TILE:
      return "tiles";
    case FVM_THUMBSTRIP:
      return "thumbstrip";
    case FVM_CONTENT:
      return "content";
  }
  return nullptr;
}

Value ViewMode(int view_mode) {
  const char* name = ViewModeName(view_mode);
  // Both arms become a std::string and only the chosen one is evaluated, so a null name is never
  // turned into a string.
  return Value::Text(platform::Utf8ToUtf16(name ? name : std::to_string(view_mode)));
}

Value Path(const ItemPath& path) {
  return Value::Text(FormatItemPath(path));
}

// Where an item is shown: a row of a table, a line of a drawn tree, or the details of its own.
enum class ItemLayout { kTableRow, kTreeLine, kDetails };

// Anything but exactly the right or center format reads as "left".
const char* AlignName(int align) {
  return align == LVCFMT_RIGHT ? "right" : align == LVCFMT_CENTER ? "center" : "left";
}

// Compares the whole value, so `type` has to hold the column's type alone, without other
// column-state flags. Types other than number and date read as "text".
const char* TypeName(DWORD type) {
  return type == SHCOLSTATE_TYPE_INT ? "number" : type == SHCOLSTATE_TYPE_DATE ? "date" : "text";
}

// "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 12", as the shell writes a key.
std::u16string KeyText(const PROPERTYKEY& key) {
  return platform::GuidToString(key.fmtid) + u" " + platform::Utf8ToUtf16(std::to_string(key.pid));
}

Value ColumnRecord(const ListingColumn& column) {
  return Value::Record({
      {"title", "title", Value::Text(column.title)},
      {"key", "key", Value::Text(KeyText(column.key))},
      {"align", "align", Value::Text(platform::Utf8ToUtf16(AlignName(column.align)))},
      {"visible", "visible", Value::Flag(column.visible)},
      {"type", "type", Value::Text(platform::Utf8ToUtf16(TypeName(column.type)))},
  });
}

// An item's name, which the text marks when the item is cut (a view shows it ghosted).
Value NameValue(const ItemSummary& item, const std::u16string& name) {
  // The mark goes into the text form only. The value itself stays the bare name, and ItemFacts
  // adds a separate "cut" fact for readers of the data.
  if (!item.cut) return Value::Text(name);
  return Value::Text(name, platform::Utf16ToUtf8(name) + " (cut)");
}

// {title: text} for each of the listing's columns, the first of which is the name.
Value ItemValues(const ItemSummary& item, const std::vector<ListingColumn>& columns) {
  std::vector<Fact> values;
  // Stops at the shorter of the two vectors, so an item with fewer values than there are columns
  // simply has fewer facts. Column 0 alone gets the cut mark.
  for (size_t i = 0; i < columns.size() && i < item.values.size(); ++i) {
    const std::string title = platform::Utf16ToUtf8(columns[i].title);
    values.push_back(
        {title, title, i == 0 ? NameValue(item, item.values[i]) : Value::Text(item.values[i])});
  }
  return Value::Record(std::move(values));
}

// The keys are the same for every layout; the layout decides the labels and the text forms.
// Callers that pass no columns get no "values" fact.
std::vector<Fact> ItemFacts(const ItemSummary& item, ItemLayout layout,
                            const std::vector<ListingColumn>& columns = {}) {
  const bool row = layout == ItemLayout::kTableRow;
  const bool details = layout == ItemLayout::kDetails;
  // A tree line marks a folder with "/" after its name, and says nothing more of the item.
  Value kind = layout == ItemLayout::kTreeLine ? Value::Flag(item.folder, "/", "")
                                               : Value::Flag(item.folder, "folder", "file");
  // The value stays a number, and only its text is hex. The details add the names, so 0x20000001
  // reads "0x20000001 (FOLDER CANCOPY)"; zero has no names and gets no parentheses.
  std::string attributes = HexDword(item.attributes);
  if (details && item.attributes != 0) attributes += " (" + AttributeNames(item.attributes) + ")";
  std::vector<Fact> facts = {
      {"name", "name", NameValue(item, item.name)},
      {"folder", "kind", std::move(kind)},
      {"attributes", row || details ? "attributes" : "",
       Value::Number(item.attributes, std::move(attributes))},
  };
  // Present only for a cut item, and without a label because the name already carries the mark in
  // text.
  if (item.cut) facts.push_back({"cut", "", Value::Flag(true)});
  // The details show the parsing name among the display names.
  if (item.parsing_name)
    facts.push_back({"parsingName", row ? "parsing name" : "", Value::Text(*item.parsing_name)});
  // A details view's columns make the table's, in place of the facts above.
  if (!columns.empty()) facts.push_back({"values", "", ItemValues(item, columns)});
  if (item.look) {
    for (Fact& fact : LookFacts(*item.look)) facts.push_back(std::move(fact));
  }
  return facts;
}

// What a listing says besides its items: its view mode, empty text and columns.
std::vector<Fact> ListingHeadFacts(const Listing& listing, const char* view_mode_label) {
  // The "columns" fact is left out altogether when the listing has none, rather than given as an
  // empty list.
  std::vector<Value> columns;
  for (const ListingColumn& column : listing.columns) columns.push_back(ColumnRecord(column));
  std::vector<Fact> facts = {
      {"viewMode", view_mode_label, ViewMode(listing.view_mode)},
      {"emptyText", "empty text", Value::Text(listing.empty_text)},
  };
  if (!columns.empty()) facts.push_back({"columns", "", Value::List(std::move(columns))});
  return facts;
}

// Declared ahead because TreeItems and ListingFacts call each other, one level of folders per
// round. A null `subtrees` means a plain listing without nesting.
std::vector<Fact> ListingFacts(const Listing& listing, const std::vector<FolderTree>* subtrees,
                               const char* view_mode_label);

// A tree's items as its lines show them, each opened folder's listing below its item.
Value TreeItems(const Listing& listing, const std::vector<FolderTree>& subtrees,
                const char* view_mode_label) {
  std::vector<Value> items;
  // `subtrees` runs parallel to the listing's items and needs an entry for each of them, files
  // included, as it is read at the same index without a check.
  for (size_t i = 0; i < listing.items.size(); ++i) {
    std::vector<Fact> facts = ItemFacts(listing.items[i], ItemLayout::kTreeLine, listing.columns);
    // A folder that was not opened gets no "items" fact, which tells it apart from an opened but
    // empty folder, whose "items" is an empty list.
    if (subtrees[i].opened) {
      std::vector<Fact> below =
          ListingFacts(subtrees[i].listing, &subtrees[i].subtrees, view_mode_label);
      // The nested listing's facts join the item's own record instead of a record below it, so an
      // opened folder has "name" and "items" side by side.
      facts.insert(facts.end(), std::make_move_iterator(below.begin()),
                   std::make_move_iterator(below.end()));
    }
    items.push_back(Value::Record(std::move(facts)));
  }
  return Value::List(std::move(items));
}

// A listing's own facts, with the listings of the opened folders below it when there are any.
// A listing's items alone are made as they are read, from `listing`.
std::vector<Fact> ListingFacts(const Listing& listing, const std::vector<FolderTree>* subtrees,
                               const char* view_mode_label) {
  // A tree's items are built here in full. The other branch keeps a reference to `listing` in its
  // callback, so the listing must stay alive and unchanged for as long as the value is read.
  Value items = subtrees ? TreeItems(listing, *subtrees, view_mode_label)
                         : Value::List(listing.items.size(), [&listing](size_t i) {
                             return ListingItemValue(listing, i);
                           });
  std::vector<Fact> facts = ListingHeadFacts(listing, view_mode_label);
  facts.push_back({"items", "items", std::move(items)});
  return facts;
}

// Pairs one attribute bit with its name, which is the SDK constant's without the SFGAO_ prefix.
struct AttributeName {
  SFGAOF bit;
  const char* name;
};
// Highest bit first, as the attributes read in hex; 0x400000 has three names and goes by
// STREAM, the one a file item means by it.
constexpr AttributeName kAttributeNames[] = {
    {SFGAO_HASSUBFOLDER, "HASSUBFOLDER"},
    {SFGAO_FILESYSTEM, "FILESYSTEM"},
    {SFGAO_FOLDER, "FOLDER"},
    {SFGAO_FILESYSANCESTOR, "FILESYSANCESTOR"},
    {SFGAO_BROWSABLE, "BROWSABLE"},
    {SFGAO_COMPRESSED, "COMPRESSED"},
    {SFGAO_REMOVABLE, "REMOVABLE"},
    {SFGAO_VALIDATE, "VALIDATE"},
    {SFGAO_STORAGEANCESTOR, "STORAGEANCESTOR"},
    {SFGAO_STREAM, "STREAM"},
    {SFGAO_NEWCONTENT, "NEWCONTENT"},
    {SFGAO_NONENUMERATED, "NONENUMERATED"},
    {SFGAO_HIDDEN, "HIDDEN"},
    {SFGAO_READONLY, "READONLY"},
    {SFGAO_SHARE, "SHARE"},
    {SFGAO_LINK, "LINK"},
    {SFGAO_GHOSTED, "GHOSTED"},
    {SFGAO_ISSLOW, "ISSLOW"},
    {SFGAO_ENCRYPTED, "ENCRYPTED"},
    {SFGAO_SYSTEM, "SYSTEM"},
    {SFGAO_PLACEHOLDER, "PLACEHOLDER"},
    {SFGAO_DROPTARGET, "DROPTARGET"},
    {SFGAO_HASPROPSHEET, "HASPROPSHEET"},
    {SFGAO_CANDELETE, "CANDELETE"},
    {SFGAO_CANRENAME, "CANRENAME"},
    {SFGAO_STORAGE, "STORAGE"},
    {SFGAO_CANLINK, "CANLINK"},
    {SFGAO_CANMOVE, "CANMOVE"},
    {SFGAO_CANCOPY, "CANCOPY"},
};

Value DisplayNamesValue(const DisplayNames& names) {
  return Value::Record({
      {"normal", "normal", Value::Text(names.normal)},
      {"inFolder", "in folder", Value::Text(names.in_folder)},
      {"forEditing", "for editing", Value::Text(names.for_editing)},
      {"forAddressBar", "for address bar", Value::Text(names.for_address_bar)},
      {"forParsing", "for parsing", Value::Text(names.for_parsing)},
      {"inFolderForParsing", "in folder, for parsing", Value::Text(names.in_folder_for_parsing)},
  });
}

// Without a record the result is an explicit "none" with a reason in the text, so the fact is
// still there. The record's attributes are shown in hex without their names, unlike the item's own
// in the details.
Value RecordValue(const std::optional<ItemRecord>& record) {
  if (!record) return Value::None("(not an item ID of this namespace)");
  return Value::Record({
      {"deleted", "deleted", Value::Flag(record->deleted)},
      {"attributes", "attributes", Value::Number(record->attributes, HexDword(record->attributes))},
      {"id", "id", Value::Text(record->id)},
      {"name", "name", Value::Text(record->name)},
      {"iconPath", "icon path", Value::Text(record->icon_path)},
      {"iconIndex", "icon index", Value::Number(record->icon_index)},
      {"iconDontCache", "icon not cached", Value::Flag(record->icon_dont_cache)},
      {"tarnId", "tarn id", Value::Text(record->tarn_id)},
  });
}

}  // namespace

// Walks the table in order and notes each bit it has named, so the names come out highest bit
// first. Zero gives an empty string, which is why ItemFacts tests for it before adding
// parentheses.
std::string AttributeNames(DWORD attributes) {
  std::string names;
  DWORD named = 0;
  for (const AttributeName& entry : kAttributeNames) {
    if ((attributes & entry.bit) == 0) continue;
    if (!names.empty()) names += ' ';
    names += entry.name;
    named |= entry.bit;
  }
  // Bits that the table does not know are kept as one hex number at the end: 0x81 gives "CANCOPY
  // 0x00000080".
  if ((attributes & ~named) != 0) {
    if (!names.empty()) names += ' ';
    names += HexDword(attributes & ~named);
  }
  return names;
}

// The report reads its items from `listing` when they are asked for, so the caller has to keep the
// listing until the report has been written.
Report ListingReport(const ItemPath& path, const Listing& listing) {
  std::vector<Fact> facts = {{"path", "", Path(path)}};
  // The table leaves out the path that was asked for, and an empty folder's line its view mode.
  const char* view_mode_label = listing.items.empty() ? "" : "view";
  // The returned vector lives until the loop ends, so its facts can be moved out instead of
  // copied.
  for (Fact& fact : ListingFacts(listing, nullptr, view_mode_label))
    facts.push_back(std::move(fact));
  return {ReportKind::kListing, Value::Record(std::move(facts))};
}

// Gives the number of items in place of the items themselves; ListingItemValue supplies those one
// by one. The view mode keeps its label here even for an empty folder, unlike in ListingReport.
Value ListingHeadValue(const ItemPath& path, const Listing& listing) {
  std::vector<Fact> facts = {{"path", "path", Path(path)}};
  for (Fact& fact : ListingHeadFacts(listing, "view")) facts.push_back(std::move(fact));
  facts.push_back(
      {"count", "count", Value::Number(static_cast<std::int64_t>(listing.items.size()))});
  return Value::Record(std::move(facts));
}

// `index` must be below the number of items, as it is not checked. ListingFacts calls this for
// each item that is read, so a row made alone equals the one in the report.
Value ListingItemValue(const Listing& listing, size_t index) {
  return Value::Record(ItemFacts(listing.items[index], ItemLayout::kTableRow, listing.columns));
}

Report TreeReport(const ItemPath& path, const FolderTree& tree) {
  // The drawn tree shows names alone, not the view modes.
  std::vector<Fact> facts = {{"path", "path", Path(path)}};
  // A non-null pointer selects the tree form, even when the vector is empty. The empty label is
  // handed down through the recursion and so holds for every level.
  for (Fact& fact : ListingFacts(tree.listing, &tree.subtrees, ""))
    facts.push_back(std::move(fact));
  return {ReportKind::kTree, Value::Record(std::move(facts))};
}

// One item as its tree line shows it, without column values or the listing of an opened folder,
// which TreeItems would add.
Value TreeLineValue(const ItemSummary& item) {
  return Value::Record(ItemFacts(item, ItemLayout::kTreeLine));
}

// Gives the item its full path, for a line that stands outside its folder's listing: "a.txt" in
// /docs becomes /docs/a.txt. The folder's path is copied first, since the name is appended to it.
Value ItemLineValue(const ItemPath& folder, const ItemSummary& item) {
  ItemPath path = folder;
  path.push_back(item.name);
  std::vector<Fact> facts = {{"path", "path", Path(path)}};
  for (Fact& fact : ItemFacts(item, ItemLayout::kTableRow)) facts.push_back(std::move(fact));
  return Value::Record(std::move(facts));
}

Report DetailsReport(const ItemPath& path, const ItemDetails& details) {
  std::vector<Fact> facts = {{"path", "path", Path(path)}};
  // No columns are passed, so there is no "values" fact here; the "columns" fact at the end
  // carries the typed values as well as the text.
  for (Fact& fact : ItemFacts(details.summary, ItemLayout::kDetails))
    facts.push_back(std::move(fact));
  facts.push_back({"valid", "valid", Value::Flag(details.valid)});
  // A missing info tip shows "(none)", while one that is present but empty stays empty text.
  facts.push_back({"infoTip", "info tip",
                   details.info_tip ? Value::Text(*details.info_tip) : Value::None("(none)")});
  facts.push_back({"displayNames", "display names", DisplayNamesValue(details.display_names)});
  // The value is the hex alone, and the text adds the length, as in "14 00 1F (3 bytes)". The
  // count is taken from the raw bytes, not from the spaced digits.
  const std::u16string id = HexBytes(details.item_id);
  facts.push_back({"itemId", "item id",
                   Value::Text(id, platform::Utf16ToUtf8(id) + " (" +
                                       std::to_string(details.item_id.size()) + " bytes)")});
  facts.push_back({"record", "record", RecordValue(details.record)});
  // Every column's typed value and display text.
  std::vector<Fact> columns;
  // Each column becomes a fact under its title. A column without a typed value shows "(none)" for
  // it but still gives its display text.
  for (const ColumnValue& one : details.columns) {
    const std::string title = platform::Utf16ToUtf8(one.column.title);
    Value typed = one.typed ? Value::Text(*one.typed) : Value::None("(none)");
    columns.push_back({title, title,
                       Value::Record({{"key", "", Value::Text(KeyText(one.column.key))},
                                      {"value", "value", std::move(typed)},
                                      {"text", "text", Value::Text(one.text)}})});
  }
  if (!columns.empty()) facts.push_back({"columns", "columns", Value::Record(std::move(columns))});
  return {ReportKind::kDetails, Value::Record(std::move(facts))};
}

// The failure's own text comes first, and the text looked up for its HRESULT is used only when
// that is empty. A missing name or call becomes "none" instead of being dropped, so the record has
// the same keys for every failure.
Report FailureReport(std::string_view context, const Failure& failure) {
  const std::string_view name = platform::FailureName(failure.hr());
  const std::u16string text =
      failure.text().empty() ? platform::FailureText(failure.hr()) : failure.text();
  // The HRESULT is signed and is converted to a DWORD for the hex form, so E_FAIL reads
  // "0x80004005".
  Value error = Value::Record({
      {"context", "context", Value::Text(platform::Utf8ToUtf16(context))},
      {"what", "what", Value::Text(failure.what())},
      {"hresult", "hresult",
       Value::Text(platform::Utf8ToUtf16(HexDword(static_cast<DWORD>(failure.hr()))))},
      {"name", "name",
       name.empty() ? Value::None("") : Value::Text(platform::Utf8ToUtf16(name))},
      {"call", "call",
       failure.call().empty() ? Value::None("")
                              : Value::Text(platform::Utf8ToUtf16(failure.call()))},
      {"text", "text", Value::Text(text)},
      {"unreadableFolder", "", Value::Flag(failure.unreadable_folder())},
  });
  return {ReportKind::kFailure, Value::Record({{"error", "error", std::move(error)}})};
}

}  // namespace emulator
