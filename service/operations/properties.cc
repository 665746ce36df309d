/*
 * Turns a property key or a column index into a Property, and a Property with an item into a typed
 * value that can be shown and sorted. Two tables drive this: kKeys ties each Property to its key
 * and canonical name, and kColumns lists those offered as columns. Callers go through
 * PropertyOfKey or PropertyOfColumn, then ValueOf, and may hand two results to CompareValues. The
 * only state is the column list, built once from both tables and then shared.
 */
#include "service/operations/properties.h"

#include <array>

#include "platform/text.h"
#include "service/operations/item_records.h"
#include "service/operations/logical_order.h"

namespace service {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using DataType = contract::ShellColumnWcf::DataTypeWcf;
using Format = contract::ShellColumnWcf::FormatWcf;

// The property sets of the keys below.
constexpr GUID kStorage{
    0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}};
constexpr GUID kSummary{
    0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
constexpr GUID kDocumentSummary{
    0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
constexpr GUID kIntSite{
    0x000214A1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kFileNameSet{
    0x41CF5AE0, 0xF75A, 0x4806, {0xBD, 0x87, 0x59, 0xC7, 0xD9, 0x24, 0x8E, 0xB9}};
constexpr GUID kFileExtensionSet{
    0xE4F10A3C, 0x49E6, 0x405D, {0x82, 0x88, 0xA2, 0x3B, 0xD4, 0xEE, 0xAA, 0x6C}};
constexpr GUID kThumbnailSet{
    0x446D16B1, 0x8DAD, 0x4870, {0xA7, 0x48, 0x40, 0x2E, 0xA4, 0x3D, 0x78, 0x8C}};
constexpr GUID kPropList{
    0xC9944A21, 0xA406, 0x48FE, {0x82, 0x25, 0xAE, 0xC7, 0xE2, 0x4C, 0x21, 0x1B}};
// The service's own set: the document number and the creator.
constexpr GUID kTarn{0x7A3E5B21, 0x94C6, 0x4D0B, {0xB8, 0xE2, 0x5F, 0x1C, 0x6D, 0x9A, 0x0E, 0x34}};

// A key is the pair of format_id and property_id; neither is enough alone, since rows share sets
// and numbers recur across sets.
struct Key {
  Property property;
  GUID format_id;
  std::uint32_t property_id;
  const char16_t* canonical_name;
};

// Rows stand in the order of the enum, and each enumerator needs one, because KeyOf uses its
// number as the index.
constexpr std::array kKeys{
    Key{Property::kName, kStorage, 10, u"System.ItemNameDisplay"},
    Key{Property::kSize, kStorage, 12, u"System.Size"},
    Key{Property::kDateModified, kStorage, 14, u"System.DateModified"},
    Key{Property::kItemType, kStorage, 4, u"System.ItemTypeText"},
    Key{Property::kTitle, kSummary, 2, u"System.Title"},
    Key{Property::kAuthors, kSummary, 4, u"System.Author"},
    Key{Property::kVersion, kDocumentSummary, 29, u"System.Document.Version"},
    Key{Property::kState, kIntSite, 9, u"System.Status"},
    Key{Property::kTags, kSummary, 5, u"System.Keywords"},
    Key{Property::kDocumentNumber, kTarn, 2, u"Tarn.DocumentNumber"},
    Key{Property::kLastSavedBy, kSummary, 8, u"System.Document.LastAuthor"},
    Key{Property::kCreatedBy, kTarn, 3, u"Tarn.CreatedBy"},
    Key{Property::kFileName, kFileNameSet, 100, u"System.FileName"},
    Key{Property::kFileExtension, kFileExtensionSet, 100, u"System.FileExtension"},
    Key{Property::kThumbnailCacheId, kThumbnailSet, 100, u"System.ThumbnailCacheId"},
    Key{Property::kPreviewTitle, kPropList, 6, u"System.PropList.PreviewTitle"},
};

// Checks the row order at compile time: swapping the kSize and kDateModified rows, for example,
// stops the build instead of giving both the wrong key.
static_assert(
    [] {
      for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (kKeys[i].property != static_cast<Property>(i)) return false;
      }
      return true;
    }(),
    "kKeys is indexed by Property");

const Key& KeyOf(Property property) {
  return kKeys[static_cast<std::size_t>(property)];
}

// SHCOLSTATE bits.
constexpr std::uint32_t kText = 0x1;
constexpr std::uint32_t kNumber = 0x2;
// The type bits hold a number, not separate flags: 0x3 is a date, not text and number together.
// Only kOnByDefault is tested as a bit of its own.
constexpr std::uint32_t kDate = 0x3;
constexpr std::uint32_t kOnByDefault = 0x10;

// Holds what is particular to a column; Columns takes the key from kKeys, so it is not repeated
// here. The three flags become ContentValueColumn, PreviewDetailsColumn and TileViewColumn.
struct ColumnRow {
  Property property;
  const char16_t* title;
  DataType type;
  Format format;
  int width;
  std::uint32_t state;
  bool content, preview, tile;
};

// A row's position is the index PropertyOfColumn takes, so inserting or moving a row renumbers
// those after it. Properties without a row, such as kCreatedBy, can still be asked for by key.
constexpr ColumnRow kColumns[] = {
    {Property::kName, u"Name", DataType::String, Format::Left, 30, kText | kOnByDefault, true,
     false, false},
    {Property::kSize, u"Size", DataType::Numeric, Format::Right, 10, kNumber | kOnByDefault, false,
     true, true},
    {Property::kDateModified, u"Date modified", DataType::Date, Format::Left, 16,
     kDate | kOnByDefault, true, true, false},
    {Property::kItemType, u"Type", DataType::String, Format::Left, 14, kText | kOnByDefault, false,
     false, true},
    {Property::kTitle, u"Title", DataType::String, Format::Left, 20, kText | kOnByDefault, true,
     true, false},
    {Property::kAuthors, u"Authors", DataType::String, Format::Left, 16, kText | kOnByDefault,
     false, true, true},
    {Property::kVersion, u"Version", DataType::String, Format::Left, 8, kText, false, true, false},
    {Property::kState, u"State", DataType::String, Format::Left, 10, kText | kOnByDefault, true,
     true, false},
    {Property::kTags, u"Tags", DataType::String, Format::Left, 16, kText, false, true, false},
    {Property::kDocumentNumber, u"Document number", DataType::String, Format::Left, 12, kText,
     false, true, false},
    {Property::kLastSavedBy, u"Last saved by", DataType::String, Format::Left, 14, kText, false,
     true, false},
};

struct TypeName {
  std::u16string_view extension;  // upper case, with its dot
  std::u16string_view name;
};

// TypeText looks these up with an upper-cased extension and compares exactly, so an entry in lower
// case would never match.
constexpr TypeName kTypeNames[] = {
    {u".CSV", u"CSV file"},   {u".DOCX", u"Word document"},   {u".JPEG", u"JPEG image"},
    {u".JPG", u"JPEG image"}, {u".MD", u"Markdown document"}, {u".PDF", u"PDF document"},
    {u".PNG", u"PNG image"},  {u".TXT", u"Text document"},    {u".XLSX", u"Spreadsheet"},
};

// The extension of a file's name with its dot, or empty.
std::u16string_view Extension(const Item& item) {
  // The last dot counts, so "a.tar.gz" gives ".gz". A name whose only dot comes first, like
  // ".profile", has no extension, and neither has a folder named "v1.2".
  const std::size_t dot = item.name.rfind(u'.');
  if (item.is_folder() || dot == std::u16string::npos || dot == 0) return {};
  // The view points into item.name and must not outlive the item. Cutting the view, not the
  // string, matters: substr on the string would make a temporary that dies on return.
  return std::u16string_view(item.name).substr(dot);
}

// Gives absent text the empty type rather than an empty string, which is what makes CompareValues
// put it first.
contract::ShellVariantWcf TextOrEmpty(std::u16string_view text) {
  return text.empty() ? EmptyValue() : StringValue(text);
}

// Changes whenever the item's content may have: its id, size and modification time.
std::uint64_t ThumbnailCacheId(const Item& item) {
  std::uint64_t hash = 0xCBF29CE484222325;  // FNV-1a
  auto mix = [&hash](std::uint64_t value) {
    // Takes the eight bytes lowest first by shifting, so the result does not depend on the
    // machine's byte order. The multiplication wraps modulo 2^64, as FNV-1a expects.
    for (int i = 0; i < 8; ++i) hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001B3;
  };
  // The name is left out, so a new name alone does not change the result.
  for (char16_t unit : item.id) mix(unit);
  mix(item.size);
  mix(static_cast<std::uint64_t>(ToDateTime(item.modified).ticks));
  return hash;
}

// Keeps the 64-bit difference from being narrowed to int, where 4294967296 would become 0 and look
// equal; here it gives 1.
int Sign(std::int64_t value) {
  return (value > 0) - (value < 0);
}

}  // namespace

std::optional<Property> PropertyOfKey(const GUID& format_id, std::uint32_t property_id) {
  for (const Key& key : kKeys) {
    // Both parts must match: number 4 is kItemType in kStorage but kAuthors in kSummary.
    if (key.format_id == format_id && key.property_id == property_id) return key.property;
  }
  return std::nullopt;
}

std::u16string CanonicalName(Property property) {
  return KeyOf(property).canonical_name;
}

const soap::List<contract::ShellColumnWcf>& Columns() {
  // Built on the first call; the language makes that initialization happen once even when threads
  // race for it. Later calls return the same list.
  static const soap::List<contract::ShellColumnWcf> columns = [] {
    soap::List<contract::ShellColumnWcf> list;
    for (const ColumnRow& row : kColumns) {
      // The new element starts without a record, and emplace creates it before the fields are set.
      contract::ShellColumnWcf& column = list.emplace_back().emplace();
      column.ContentValueColumn = row.content;
      column.DataType = row.type;
      // Derived from the state so the two cannot disagree: Name has 0x11 and is visible, Version
      // has 0x1 and is not.
      column.DefaultVisible = (row.state & kOnByDefault) != 0;
      column.Fmt = row.format;
      column.Fmtid = KeyOf(row.property).format_id;
      column.FormatModifier = u"";
      column.Name = row.title;
      column.Pid = KeyOf(row.property).property_id;
      column.PreviewDetailsColumn = row.preview;
      column.State = row.state;
      column.TileViewColumn = row.tile;
      column.Width = row.width;
    }
    return list;
  }();
  return columns;
}

std::optional<Property> PropertyOfColumn(int index) {
  // With eleven rows, 0 to 10 are valid.
  if (index < 0 || static_cast<std::size_t>(index) >= std::size(kColumns)) return std::nullopt;
  return kColumns[index].property;
}

std::u16string TypeText(const Item& item) {
  if (item.is_folder()) return u"File folder";
  const std::u16string_view extension = Extension(item);
  if (extension.empty()) return u"File";
  const std::u16string upper = platform::ToUpperString(extension);
  for (const TypeName& type : kTypeNames) {
    if (type.extension == upper) return std::u16string(type.name);
  }
  // Drops the dot from an extension the table lacks: "archive.xyz" gives ".XYZ", then "XYZ file".
  return upper.substr(1) + u" file";
}

contract::ShellVariantWcf ValueOf(Property property, const Item& item) {
  const DocumentProperties& document = item.properties;
  switch (property) {
    case Property::kName:
    case Property::kFileName:
      return StringValue(item.name);
    case Property::kSize:
      // A folder has no size rather than size 0, so it sorts before a file of 0 bytes.
      return item.is_folder() ? EmptyValue() : UInt64Value(item.size, SizeText(item.size));
    case Property::kDateModified:
      return DateValue(item.modified);
    case Property::kItemType:
      return StringValue(TypeText(item));
    case Property::kTitle:
      return TextOrEmpty(document.title);
    case Property::kAuthors:
      return TextOrEmpty(document.author);
    case Property::kVersion:
      return TextOrEmpty(document.version);
    case Property::kState:
      return TextOrEmpty(document.state);
    case Property::kTags: {
      std::u16string tags;
      // The separator goes before each tag once there is text, so "a" and "b" give "a; b".
      for (const std::u16string& tag : document.tags) tags += (tags.empty() ? u"" : u"; ") + tag;
      return TextOrEmpty(tags);
    }
    case Property::kDocumentNumber:
      return TextOrEmpty(item.tarn_id);
    case Property::kLastSavedBy:
      return TextOrEmpty(document.modified_by);
    case Property::kCreatedBy:
      return TextOrEmpty(document.created_by);
    case Property::kFileExtension:
      return TextOrEmpty(Extension(item));
    case Property::kThumbnailCacheId: {
      const std::uint64_t id = ThumbnailCacheId(item);
      return UInt64Value(id, platform::Utf8ToUtf16(std::to_string(id)));
    }
    case Property::kPreviewTitle:
      // The same for every item: it names other properties by their canonical names, which must
      // match those in kKeys.
      return StringValue(u"prop:System.ItemNameDisplay;System.ItemTypeText");
  }
  return EmptyValue();
}

int CompareValues(const contract::ShellVariantWcf& a, const contract::ShellVariantWcf& b) {
  // Values of different types are never compared by content; the lower type number goes first.
  if (a.Type != b.Type) return a.Type < b.Type ? -1 : 1;  // empty (0) first
  switch (a.Type) {
    case 7:
      return Sign(a.DateTimeValue.ticks - b.DateTimeValue.ticks);
    case 21:
      // Compared, not subtracted: the difference is unsigned, so 10 - 5000 would wrap to a huge
      // positive number.
      return (a.UInt64Value > b.UInt64Value) - (a.UInt64Value < b.UInt64Value);
    case 31:
      return CompareLogically(a.StringValue.value_or(u""), b.StringValue.value_or(u""));
    default:
      // Two empty values land here and count as equal.
      return 0;
  }
}

}  // namespace service
