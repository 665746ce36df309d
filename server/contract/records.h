// The records, the list record and the enumerations of the service contract, as they travel.
//
// Members are in wire order, named as their elements; a member that may be nil is std::optional.
// Every record, field and list item is in the service namespace (service_namespace.h), except the
// items of string lists (`string` in the arrays namespace) and the type names of the
// enumerations. A default-constructed record is what a reader makes of an empty element.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "platform/guid.h"
#include "platform/types.h"
#include "soap/data_contract.h"

namespace RuvuvOdorazazavOD::contract {

using soap::Bytes;
using soap::DateTime;
using soap::Decimal;
using soap::List;

// An absolute shell item ID list: every item ID (each starting with its 16-bit size) and the two
// zero bytes that end the list; the desktop is the two zero bytes alone.
struct ShellIdListAbsoluteWcf {
  std::optional<Bytes> Value;

  friend bool operator==(const ShellIdListAbsoluteWcf&, const ShellIdListAbsoluteWcf&) = default;
};

// A single-level ID list: the one item ID and the two terminating zero bytes.
struct ShellItemIdChildWcf {
  std::optional<Bytes> Value;

  friend bool operator==(const ShellItemIdChildWcf&, const ShellItemIdChildWcf&) = default;
};

struct ShellGetIconLocationResultWcf {
  bool DontCache = false;
  INT Index = 0;
  std::optional<std::u16string> Path;

  friend bool operator==(const ShellGetIconLocationResultWcf&,
                         const ShellGetIconLocationResultWcf&) = default;
};

// One typed value; `Type` (a variant type number) says which member holds it.
struct ShellVariantWcf {
  bool BooleanValue = false;  // Type 11
  DateTime DateTimeValue;     // Type 7
  Decimal DecimalValue;       // Type 14
  std::optional<std::u16string> DisplayValue;
  LONGLONG Int64Value = 0;                    // Type 20
  std::optional<std::u16string> StringValue;  // Type 31
  UINT Type = 0;                              // 0 empty
  ULONGLONG UInt64Value = 0;                  // Type 21

  friend bool operator==(const ShellVariantWcf&, const ShellVariantWcf&) = default;
};

// One item as the service describes it.
struct ShellItemWcf {
  UINT Attributes = 0;  // SFGAO bits
  std::optional<std::u16string> TarnId;
  bool Deleted = false;
  std::optional<ShellGetIconLocationResultWcf> Icon;  // nil: the default icon
  std::optional<std::u16string> Id;
  std::optional<ShellVariantWcf> LastModifiedDate;  // a date (Type 7)
  std::optional<std::u16string> Name;

  friend bool operator==(const ShellItemWcf&, const ShellItemWcf&) = default;
};

// A data source: the same fields as an item, under its own type name.
struct ShellDatasourceItemWcf : ShellItemWcf {
  friend bool operator==(const ShellDatasourceItemWcf&, const ShellDatasourceItemWcf&) = default;
};

// One menu entry; `SubMenu` is the list record ArrayOfShellGetMenuItemsMenuWcf.
struct ShellGetMenuItemsMenuWcf {
  bool BarBreak = false;
  std::optional<Bytes> Bitmap;
  std::optional<std::u16string> Caption;
  bool Checked = false;
  bool DefaultItem = false;
  bool Enabled = false;
  std::optional<std::u16string> HelpString;
  bool RadioChecked = false;
  bool Separator = false;
  std::optional<List<ShellGetMenuItemsMenuWcf>> SubMenu;  // nil: a plain entry
  std::optional<std::u16string> Verb;

  // Not defaulted in the class: a defaulted comparison there instantiates the comparison of
  // SubMenu's items while the type is incomplete, which some compilers then hold against it.
  friend bool operator==(const ShellGetMenuItemsMenuWcf& a, const ShellGetMenuItemsMenuWcf& b);
};

inline bool operator==(const ShellGetMenuItemsMenuWcf& a, const ShellGetMenuItemsMenuWcf& b) {
  auto members = [](const ShellGetMenuItemsMenuWcf& m) {
    return std::tie(m.BarBreak, m.Bitmap, m.Caption, m.Checked, m.DefaultItem, m.Enabled,
                    m.HelpString, m.RadioChecked, m.Separator, m.SubMenu, m.Verb);
  };
  return members(a) == members(b);
}

struct ShellGetMenuItemsResultWcf {
  std::optional<Bytes> Context;  // handed back with the chosen command
  std::optional<List<ShellGetMenuItemsMenuWcf>> Menu;

  friend bool operator==(const ShellGetMenuItemsResultWcf&,
                         const ShellGetMenuItemsResultWcf&) = default;
};

enum class CommandStatus : int { Async, Failure, Success };

// The outcome of a menu command.
struct ShellCommandResultWcf {
  bool IsFullReloadRequired = false;
  std::optional<List<ShellItemWcf>> ItemsCreated;
  std::optional<List<ShellItemWcf>> ItemsDeleted;
  std::optional<List<ShellItemWcf>> ItemsRequiringRefresh;
  std::optional<List<ShellItemWcf>> ItemsUpdated;
  CommandStatus Status = CommandStatus::Async;

  friend bool operator==(const ShellCommandResultWcf&, const ShellCommandResultWcf&) = default;
};

struct ShellGetThumbnailResultWcf {
  std::optional<Bytes> Image;  // the image file's bytes

  friend bool operator==(const ShellGetThumbnailResultWcf&,
                         const ShellGetThumbnailResultWcf&) = default;
};

// One details-view column.
struct ShellColumnWcf {
  enum class DataTypeWcf : int { Date, Numeric, String };
  enum class FormatWcf : int { Center, Left, Right };

  bool ContentValueColumn = false;
  DataTypeWcf DataType = DataTypeWcf::Date;
  bool DefaultVisible = false;
  FormatWcf Fmt = FormatWcf::Center;
  GUID Fmtid{};
  std::optional<std::u16string> FormatModifier;
  std::optional<std::u16string> Name;
  UINT Pid = 0;
  bool PreviewDetailsColumn = false;
  UINT State = 0;  // SHCOLSTATE bits
  bool TileViewColumn = false;
  INT Width = 0;

  friend bool operator==(const ShellColumnWcf&, const ShellColumnWcf&) = default;
};

struct ShellPropertyKeyWcf {
  std::optional<std::u16string> ColumnName;
  GUID FormatId{};
  UINT PropertyId = 0;

  friend bool operator==(const ShellPropertyKeyWcf&, const ShellPropertyKeyWcf&) = default;
};

struct ShellPropertyValue {
  std::optional<ShellPropertyKeyWcf> Key;
  std::optional<ShellVariantWcf> Value;  // nil: no value

  friend bool operator==(const ShellPropertyValue&, const ShellPropertyValue&) = default;
};

// The answer for one item.
struct ShellItemPropertyValues {
  std::optional<ShellItemWcf> Item;
  std::optional<List<ShellPropertyValue>> Values;

  friend bool operator==(const ShellItemPropertyValues&, const ShellItemPropertyValues&) = default;
};

struct ShellDataObjectWcf {
  std::optional<List<std::u16string>> HDROPData;  // file-system paths of a dropped file list
  bool HasFileData = false;
  std::optional<std::u16string> StringData;

  friend bool operator==(const ShellDataObjectWcf&, const ShellDataObjectWcf&) = default;
};

struct DragEventArgsWcf {
  UINT AllowedEffect = 0;  // DROPEFFECT bits
  std::optional<ShellDataObjectWcf> Data;
  INT KeyState = 0;           // MK_ bits
  LONGLONG WindowHandle = 0;  // the 32-bit handle sign-extended
  INT X = 0;
  INT Y = 0;

  friend bool operator==(const DragEventArgsWcf&, const DragEventArgsWcf&) = default;
};

// One entry of a file-group descriptor; `Flags` (FD_ bits) say which fields are valid.
struct ShellFileDescriptorWcf {
  DateTime CreationTime;
  UINT FileAttributes = 0;
  UINT Flags = 0;
  DateTime LastAccessTime;
  DateTime LastWriteTime;
  std::optional<std::u16string> Name;
  LONGLONG Size = 0;

  friend bool operator==(const ShellFileDescriptorWcf&, const ShellFileDescriptorWcf&) = default;
};

}  // namespace RuvuvOdorazazavOD::contract

// The descriptions, defined in records.cc.
namespace soap {

template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellIdListAbsoluteWcf>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellItemIdChildWcf>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellItemWcf>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellDatasourceItemWcf>::kRecord;
template <>
const RecordDescription
    DataContract<RuvuvOdorazazavOD::contract::ShellGetIconLocationResultWcf>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellVariantWcf>::kRecord;
template <>
const RecordDescription
    DataContract<RuvuvOdorazazavOD::contract::ShellGetMenuItemsResultWcf>::kRecord;
template <>
const RecordDescription
    DataContract<RuvuvOdorazazavOD::contract::ShellGetMenuItemsMenuWcf>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellCommandResultWcf>::kRecord;
template <>
const RecordDescription
    DataContract<RuvuvOdorazazavOD::contract::ShellGetThumbnailResultWcf>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellColumnWcf>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellPropertyKeyWcf>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellItemPropertyValues>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellPropertyValue>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::DragEventArgsWcf>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellDataObjectWcf>::kRecord;
template <>
const RecordDescription DataContract<RuvuvOdorazazavOD::contract::ShellFileDescriptorWcf>::kRecord;
template <>
const EnumerationDescription DataContract<RuvuvOdorazazavOD::contract::CommandStatus>::kEnumeration;
template <>
const EnumerationDescription
    DataContract<RuvuvOdorazazavOD::contract::ShellColumnWcf::DataTypeWcf>::kEnumeration;
template <>
const EnumerationDescription
    DataContract<RuvuvOdorazazavOD::contract::ShellColumnWcf::FormatWcf>::kEnumeration;

}  // namespace soap
