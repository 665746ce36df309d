// The descriptions of the contract's records and enumerations: each table lists the fields in
// wire order.
#include "server/contract/records.h"

#include <array>

#include "server/contract/service_namespace.h"

namespace soap {

using namespace RuvuvOdorazazavOD::contract;

namespace {

constexpr std::array kShellIdListAbsoluteWcfFields{
    Field<&ShellIdListAbsoluteWcf::Value>("Value"),
};

constexpr std::array kShellItemIdChildWcfFields{
    Field<&ShellItemIdChildWcf::Value>("Value"),
};

// ShellItemWcf and ShellDatasourceItemWcf share their fields.
template <typename Item>
constexpr std::array kItemFields{
    Field<&ShellItemWcf::Attributes, Item>("Attributes"),
    Field<&ShellItemWcf::TarnId, Item>("TarnId"),
    Field<&ShellItemWcf::Deleted, Item>("Deleted"),
    Field<&ShellItemWcf::Icon, Item>("Icon"),
    Field<&ShellItemWcf::Id, Item>("Id"),
    Field<&ShellItemWcf::LastModifiedDate, Item>("LastModifiedDate"),
    Field<&ShellItemWcf::Name, Item>("Name"),
};
constexpr std::array<std::string_view, 1> kItemDerivedTypes{"ShellDatasourceItemWcf"};

constexpr std::array kShellGetIconLocationResultWcfFields{
    Field<&ShellGetIconLocationResultWcf::DontCache>("DontCache"),
    Field<&ShellGetIconLocationResultWcf::Index>("Index"),
    Field<&ShellGetIconLocationResultWcf::Path>("Path"),
};

constexpr std::array kShellVariantWcfFields{
    Field<&ShellVariantWcf::BooleanValue>("BooleanValue"),
    Field<&ShellVariantWcf::DateTimeValue>("DateTimeValue"),
    Field<&ShellVariantWcf::DecimalValue>("DecimalValue"),
    Field<&ShellVariantWcf::DisplayValue>("DisplayValue"),
    Field<&ShellVariantWcf::Int64Value>("Int64Value"),
    Field<&ShellVariantWcf::StringValue>("StringValue"),
    Field<&ShellVariantWcf::Type>("Type"),
    Field<&ShellVariantWcf::UInt64Value>("UInt64Value"),
};

constexpr std::array kShellGetMenuItemsResultWcfFields{
    Field<&ShellGetMenuItemsResultWcf::Context>("Context"),
    Field<&ShellGetMenuItemsResultWcf::Menu>("Menu"),
};

constexpr std::array kShellGetMenuItemsMenuWcfFields{
    Field<&ShellGetMenuItemsMenuWcf::BarBreak>("BarBreak"),
    Field<&ShellGetMenuItemsMenuWcf::Bitmap>("Bitmap"),
    Field<&ShellGetMenuItemsMenuWcf::Caption>("Caption"),
    Field<&ShellGetMenuItemsMenuWcf::Checked>("Checked"),
    Field<&ShellGetMenuItemsMenuWcf::DefaultItem>("DefaultItem"),
    Field<&ShellGetMenuItemsMenuWcf::Enabled>("Enabled"),
    Field<&ShellGetMenuItemsMenuWcf::HelpString>("HelpString"),
    Field<&ShellGetMenuItemsMenuWcf::RadioChecked>("RadioChecked"),
    Field<&ShellGetMenuItemsMenuWcf::Separator>("Separator"),
    Field<&ShellGetMenuItemsMenuWcf::SubMenu>("SubMenu"),
    Field<&ShellGetMenuItemsMenuWcf::Verb>("Verb"),
};

constexpr std::array kShellCommandResultWcfFields{
    Field<&ShellCommandResultWcf::IsFullReloadRequired>("IsFullReloadRequired"),
    Field<&ShellCommandResultWcf::ItemsCreated>("ItemsCreated"),
    Field<&ShellCommandResultWcf::ItemsDeleted>("ItemsDeleted"),
    Field<&ShellCommandResultWcf::ItemsRequiringRefresh>("ItemsRequiringRefresh"),
    Field<&ShellCommandResultWcf::ItemsUpdated>("ItemsUpdated"),
    Field<&ShellCommandResultWcf::Status>("Status"),
};

constexpr std::array kShellGetThumbnailResultWcfFields{
    Field<&ShellGetThumbnailResultWcf::Image>("Image"),
};

constexpr std::array kShellColumnWcfFields{
    Field<&ShellColumnWcf::ContentValueColumn>("ContentValueColumn"),
    Field<&ShellColumnWcf::DataType>("DataType"),
    Field<&ShellColumnWcf::DefaultVisible>("DefaultVisible"),
    Field<&ShellColumnWcf::Fmt>("Fmt"),
    Field<&ShellColumnWcf::Fmtid>("Fmtid"),
    Field<&ShellColumnWcf::FormatModifier>("FormatModifier"),
    Field<&ShellColumnWcf::Name>("Name"),
    Field<&ShellColumnWcf::Pid>("Pid"),
    Field<&ShellColumnWcf::PreviewDetailsColumn>("PreviewDetailsColumn"),
    Field<&ShellColumnWcf::State>("State"),
    Field<&ShellColumnWcf::TileViewColumn>("TileViewColumn"),
    Field<&ShellColumnWcf::Width>("Width"),
};

constexpr std::array kShellPropertyKeyWcfFields{
    Field<&ShellPropertyKeyWcf::ColumnName>("ColumnName"),
    Field<&ShellPropertyKeyWcf::FormatId>("FormatId"),
    Field<&ShellPropertyKeyWcf::PropertyId>("PropertyId"),
};

constexpr std::array kShellItemPropertyValuesFields{
    Field<&ShellItemPropertyValues::Item>("Item"),
    Field<&ShellItemPropertyValues::Values>("Values"),
};

constexpr std::array kShellPropertyValueFields{
    Field<&ShellPropertyValue::Key>("Key"),
    Field<&ShellPropertyValue::Value>("Value"),
};

constexpr std::array kDragEventArgsWcfFields{
    Field<&DragEventArgsWcf::AllowedEffect>("AllowedEffect"),
    Field<&DragEventArgsWcf::Data>("Data"),
    Field<&DragEventArgsWcf::KeyState>("KeyState"),
    Field<&DragEventArgsWcf::WindowHandle>("WindowHandle"),
    Field<&DragEventArgsWcf::X>("X"),
    Field<&DragEventArgsWcf::Y>("Y"),
};

constexpr std::array kShellDataObjectWcfFields{
    Field<&ShellDataObjectWcf::HDROPData>("HDROPData"),
    Field<&ShellDataObjectWcf::HasFileData>("HasFileData"),
    Field<&ShellDataObjectWcf::StringData>("StringData"),
};

constexpr std::array kShellFileDescriptorWcfFields{
    Field<&ShellFileDescriptorWcf::CreationTime>("CreationTime"),
    Field<&ShellFileDescriptorWcf::FileAttributes>("FileAttributes"),
    Field<&ShellFileDescriptorWcf::Flags>("Flags"),
    Field<&ShellFileDescriptorWcf::LastAccessTime>("LastAccessTime"),
    Field<&ShellFileDescriptorWcf::LastWriteTime>("LastWriteTime"),
    Field<&ShellFileDescriptorWcf::Name>("Name"),
    Field<&ShellFileDescriptorWcf::Size>("Size"),
};

constexpr std::array<std::string_view, 3> kCommandStatusNames{"Async", "Failure", "Success"};
constexpr std::array<std::string_view, 3> kDataTypeNames{"Date", "Numeric", "String"};
constexpr std::array<std::string_view, 3> kFormatNames{"Center", "Left", "Right"};

}  // namespace

template <>
const RecordDescription DataContract<ShellIdListAbsoluteWcf>::kRecord{
    "ShellIdListAbsoluteWcf", kServiceNamespace, kShellIdListAbsoluteWcfFields};
template <>
const RecordDescription DataContract<ShellItemIdChildWcf>::kRecord{
    "ShellItemIdChildWcf", kServiceNamespace, kShellItemIdChildWcfFields};
template <>
const RecordDescription DataContract<ShellItemWcf>::kRecord{
    "ShellItemWcf", kServiceNamespace, kItemFields<ShellItemWcf>, kItemDerivedTypes};
template <>
const RecordDescription DataContract<ShellDatasourceItemWcf>::kRecord{
    "ShellDatasourceItemWcf", kServiceNamespace, kItemFields<ShellDatasourceItemWcf>};
template <>
const RecordDescription DataContract<ShellGetIconLocationResultWcf>::kRecord{
    "ShellGetIconLocationResultWcf", kServiceNamespace, kShellGetIconLocationResultWcfFields};
template <>
const RecordDescription DataContract<ShellVariantWcf>::kRecord{"ShellVariantWcf", kServiceNamespace,
                                                               kShellVariantWcfFields};
template <>
const RecordDescription DataContract<ShellGetMenuItemsResultWcf>::kRecord{
    "ShellGetMenuItemsResultWcf", kServiceNamespace, kShellGetMenuItemsResultWcfFields};
template <>
const RecordDescription DataContract<ShellGetMenuItemsMenuWcf>::kRecord{
    "ShellGetMenuItemsMenuWcf", kServiceNamespace, kShellGetMenuItemsMenuWcfFields};
template <>
const RecordDescription DataContract<ShellCommandResultWcf>::kRecord{
    "ShellCommandResultWcf", kServiceNamespace, kShellCommandResultWcfFields};
template <>
const RecordDescription DataContract<ShellGetThumbnailResultWcf>::kRecord{
    "ShellGetThumbnailResultWcf", kServiceNamespace, kShellGetThumbnailResultWcfFields};
template <>
const RecordDescription DataContract<ShellColumnWcf>::kRecord{"ShellColumnWcf", kServiceNamespace,
                                                              kShellColumnWcfFields};
template <>
const RecordDescription DataContract<ShellPropertyKeyWcf>::kRecord{
    "ShellPropertyKeyWcf", kServiceNamespace, kShellPropertyKeyWcfFields};
template <>
const RecordDescription DataContract<ShellItemPropertyValues>::kRecord{
    "ShellItemPropertyValues", kServiceNamespace, kShellItemPropertyValuesFields};
template <>
const RecordDescription DataContract<ShellPropertyValue>::kRecord{
    "ShellPropertyValue", kServiceNamespace, kShellPropertyValueFields};
template <>
const RecordDescription DataContract<DragEventArgsWcf>::kRecord{
    "DragEventArgsWcf", kServiceNamespace, kDragEventArgsWcfFields};
template <>
const RecordDescription DataContract<ShellDataObjectWcf>::kRecord{
    "ShellDataObjectWcf", kServiceNamespace, kShellDataObjectWcfFields};
template <>
const RecordDescription DataContract<ShellFileDescriptorWcf>::kRecord{
    "ShellFileDescriptorWcf", kServiceNamespace, kShellFileDescriptorWcfFields};

template <>
const EnumerationDescription DataContract<CommandStatus>::kEnumeration =
    Enumeration<CommandStatus>("CommandStatus", kCommandStatusNamespace, kCommandStatusNames);
template <>
const EnumerationDescription DataContract<ShellColumnWcf::DataTypeWcf>::kEnumeration =
    Enumeration<ShellColumnWcf::DataTypeWcf>("ShellColumnWcf.DataTypeWcf",
                                             kColumnEnumerationNamespace, kDataTypeNames);
template <>
const EnumerationDescription DataContract<ShellColumnWcf::FormatWcf>::kEnumeration =
    Enumeration<ShellColumnWcf::FormatWcf>("ShellColumnWcf.FormatWcf", kColumnEnumerationNamespace,
                                           kFormatNames);

}  // namespace soap
