#include "emulator/output_format.h"

#include <algorithm>
#include <cstdio>

#include "platform/shell_types.h"
#include "platform/shell_view.h"
#include "platform/text.h"

namespace emulator {
namespace {

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

// Columns a terminal gives `text`: one per code point, which holds for the names a data source
// usually has.
size_t Width(std::u16string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char16_t c) {
    return c < 0xDC00 || c > 0xDFFF;  // a low surrogate shares its high one's column
  }));
}

void Pad(std::ostream& out, std::u16string_view text, size_t width) {
  out << Utf8(text) << std::string(width - std::min(width, Width(text)), ' ');
}

std::u16string Kind(bool folder) {
  return folder ? u"folder" : u"file";
}

std::u16string EmptyLine(const Listing& listing) {
  return listing.empty_text.empty() ? u"(empty)" : u"(empty: " + listing.empty_text + u")";
}

void WriteItemFields(const ItemSummary& item, JsonWriter& json) {
  json.Key("name");
  json.String(item.name);
  json.Key("folder");
  json.Bool(item.folder);
  json.Key("attributes");
  json.Number(item.attributes);
  json.Key("parsingName");
  json.String(item.parsing_name);
}

// The listing's own members: viewMode, emptyText and items (with their subtrees, if any).
void WriteListingMembers(const Listing& listing, const std::vector<FolderTree>* subtrees,
                         JsonWriter& json) {
  json.Key("viewMode");
  json.String(ViewModeName(listing.view_mode));
  json.Key("emptyText");
  json.String(listing.empty_text);
  json.Key("items");
  json.BeginArray();
  for (size_t i = 0; i < listing.items.size(); ++i) {
    json.BeginObject();
    WriteItemFields(listing.items[i], json);
    if (subtrees != nullptr && (*subtrees)[i].opened)
      WriteListingMembers((*subtrees)[i].listing, &(*subtrees)[i].subtrees, json);
    json.EndObject();
  }
  json.EndArray();
}

void WriteTreeLines(const FolderTree& tree, const std::string& indent, std::ostream& out) {
  const std::vector<ItemSummary>& items = tree.listing.items;
  if (items.empty()) {
    out << indent << "    " << Utf8(EmptyLine(tree.listing)) << '\n';
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    bool last = i + 1 == items.size();
    out << indent << (last ? "└── " : "├── ") << Utf8(items[i].name) << (items[i].folder ? "/" : "")
        << '\n';
    if (tree.subtrees[i].opened)
      WriteTreeLines(tree.subtrees[i], indent + (last ? "    " : "│   "), out);
  }
}

struct DisplayNameForm {
  const char* label;
  const char* key;
  std::u16string DisplayNames::*text;
};
constexpr DisplayNameForm kDisplayNameForms[] = {
    {"normal", "normal", &DisplayNames::normal},
    {"in folder", "inFolder", &DisplayNames::in_folder},
    {"for editing", "forEditing", &DisplayNames::for_editing},
    {"for address bar", "forAddressBar", &DisplayNames::for_address_bar},
    {"for parsing", "forParsing", &DisplayNames::for_parsing},
    {"in folder, for parsing", "inFolderForParsing", &DisplayNames::in_folder_for_parsing},
};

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

constexpr int kLabelWidth = 24;

void Line(std::ostream& out, std::string_view label, std::string_view value, int indent = 0) {
  std::string padded(indent, ' ');
  padded += label;
  padded.resize(std::max<size_t>(kLabelWidth, padded.size() + 1), ' ');
  out << padded << value << '\n';
}

std::string YesNo(bool value) {
  return value ? "yes" : "no";
}

void WriteRecordText(const ItemRecord& record, std::ostream& out) {
  out << "record\n";
  Line(out, "deleted", YesNo(record.deleted), 2);
  Line(out, "attributes", HexDword(record.attributes), 2);
  Line(out, "id", Utf8(record.id), 2);
  Line(out, "name", Utf8(record.name), 2);
  Line(out, "icon path", Utf8(record.icon_path), 2);
  Line(out, "icon index", std::to_string(record.icon_index), 2);
  Line(out, "icon not cached", YesNo(record.icon_dont_cache), 2);
  Line(out, "tarn id", Utf8(record.tarn_id), 2);
}

void WriteRecordJson(const ItemRecord& record, JsonWriter& json) {
  json.BeginObject();
  json.Key("deleted");
  json.Bool(record.deleted);
  json.Key("attributes");
  json.Number(record.attributes);
  json.Key("id");
  json.String(record.id);
  json.Key("name");
  json.String(record.name);
  json.Key("iconPath");
  json.String(record.icon_path);
  json.Key("iconIndex");
  json.Number(record.icon_index);
  json.Key("iconDontCache");
  json.Bool(record.icon_dont_cache);
  json.Key("tarnId");
  json.String(record.tarn_id);
  json.EndObject();
}

}  // namespace

std::string HexDword(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string HexBytes(const std::vector<BYTE>& bytes) {
  std::string text;
  for (BYTE byte : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    if (!text.empty()) text += ' ';
    text += pair;
  }
  return text;
}

std::string AttributeNames(DWORD attributes) {
  std::string names;
  DWORD named = 0;
  for (const AttributeName& entry : kAttributeNames) {
    if ((attributes & entry.bit) == 0) continue;
    if (!names.empty()) names += ' ';
    names += entry.name;
    named |= entry.bit;
  }
  if ((attributes & ~named) != 0) {
    if (!names.empty()) names += ' ';
    names += HexDword(attributes & ~named);
  }
  return names;
}

std::u16string ViewModeName(int view_mode) {
  switch (view_mode) {
    case FVM_AUTO:
      return u"auto";
    case FVM_ICON:
      return u"icons";
    case FVM_SMALLICON:
      return u"small icons";
    case FVM_LIST:
      return u"list";
    case FVM_DETAILS:
      return u"details";
    case FVM_THUMBNAIL:
      return u"thumbnails";
    case FVM_TILE:
      return u"tiles";
    case FVM_THUMBSTRIP:
      return u"thumbstrip";
    case FVM_CONTENT:
      return u"content";
  }
  return platform::Utf8ToUtf16(std::to_string(view_mode));
}

void WriteListingText(const Listing& listing, std::ostream& out) {
  if (listing.items.empty()) {
    out << Utf8(EmptyLine(listing)) << '\n';
    return;
  }
  size_t name_width = Width(u"NAME");
  for (const ItemSummary& item : listing.items) name_width = std::max(name_width, Width(item.name));
  name_width += 2;
  constexpr size_t kKindWidth = 8;
  constexpr size_t kAttributesWidth = 12;
  Pad(out, u"NAME", name_width);
  Pad(out, u"KIND", kKindWidth);
  Pad(out, u"ATTRIBUTES", kAttributesWidth);
  out << "PARSING NAME\n";
  for (const ItemSummary& item : listing.items) {
    Pad(out, item.name, name_width);
    Pad(out, Kind(item.folder), kKindWidth);
    Pad(out, platform::Utf8ToUtf16(HexDword(item.attributes)), kAttributesWidth);
    out << Utf8(item.parsing_name) << '\n';
  }
  out << listing.items.size() << (listing.items.size() == 1 ? " item, " : " items, ")
      << Utf8(ViewModeName(listing.view_mode)) << " view\n";
}

void WriteListingJson(const ItemPath& path, const Listing& listing, JsonWriter& json) {
  json.BeginObject();
  json.Key("path");
  json.String(FormatItemPath(path));
  WriteListingMembers(listing, nullptr, json);
  json.EndObject();
}

void WriteTreeText(const ItemPath& path, const FolderTree& tree, std::ostream& out) {
  out << Utf8(FormatItemPath(path)) << '\n';
  WriteTreeLines(tree, "", out);
}

void WriteTreeJson(const ItemPath& path, const FolderTree& tree, JsonWriter& json) {
  json.BeginObject();
  json.Key("path");
  json.String(FormatItemPath(path));
  WriteListingMembers(tree.listing, &tree.subtrees, json);
  json.EndObject();
}

void WriteDetailsText(const ItemPath& path, const ItemDetails& details, std::ostream& out) {
  const ItemSummary& summary = details.summary;
  Line(out, "path", Utf8(FormatItemPath(path)));
  Line(out, "name", Utf8(summary.name));
  Line(out, "kind", Utf8(Kind(summary.folder)));
  std::string attributes = HexDword(summary.attributes);
  if (summary.attributes != 0) attributes += " (" + AttributeNames(summary.attributes) + ")";
  Line(out, "attributes", attributes);
  Line(out, "valid", YesNo(details.valid));
  Line(out, "info tip", details.info_tip ? Utf8(*details.info_tip) : "(none)");
  out << "display names\n";
  for (const DisplayNameForm& form : kDisplayNameForms)
    Line(out, form.label, Utf8(details.display_names.*form.text), 2);
  Line(out, "item id",
       HexBytes(details.item_id) + " (" + std::to_string(details.item_id.size()) + " bytes)");
  if (details.record) {
    WriteRecordText(*details.record, out);
  } else {
    Line(out, "record", "(not an item ID of this namespace)");
  }
}

void WriteDetailsJson(const ItemPath& path, const ItemDetails& details, JsonWriter& json) {
  json.BeginObject();
  json.Key("path");
  json.String(FormatItemPath(path));
  WriteItemFields(details.summary, json);
  json.Key("valid");
  json.Bool(details.valid);
  json.Key("infoTip");
  if (details.info_tip) {
    json.String(*details.info_tip);
  } else {
    json.Null();
  }
  json.Key("displayNames");
  json.BeginObject();
  for (const DisplayNameForm& form : kDisplayNameForms) {
    json.Key(form.key);
    json.String(details.display_names.*form.text);
  }
  json.EndObject();
  json.Key("itemId");
  json.String(platform::Utf8ToUtf16(HexBytes(details.item_id)));
  json.Key("record");
  if (details.record) {
    WriteRecordJson(*details.record, json);
  } else {
    json.Null();
  }
  json.EndObject();
}

}  // namespace emulator
