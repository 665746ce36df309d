#include "server/conversions.h"

#include <cmath>
#include <cstdint>

#include "platform/com.h"
#include "platform/debug_output.h"

namespace RuvuvOdorazazavOD {
namespace {

using contract::ShellColumnWcf;
using PropertyValue = IServer::GetPropertiesResult::PropertyValue;

// 100-nanosecond ticks from 0001-01-01 to 1601-01-01, and from 1601-01-01 to the variant
// date's day zero, 1899-12-30.
constexpr std::int64_t kTicksFrom0001To1601 = 504911232000000000;
constexpr std::int64_t kTicksFrom1601To1899 = 94353120000000000;
constexpr double kTicksPerDay = 864000000000.0;

constexpr DWORD kAttributesNotCarried =
    SFGAO_COMPRESSED | SFGAO_SHARE | SFGAO_LINK | SFGAO_ENCRYPTED;

soap::Bytes IdListBytes(PCUIDLIST_RELATIVE list) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(list);
  return soap::Bytes(bytes, bytes + ILGetSize(list));
}

std::optional<std::u16string> TextOrNil(bool present, const std::u16string& text) {
  return present ? std::optional(text) : std::nullopt;
}

// Days since 1899-12-30 with the time of day as the fraction; before that day the whole days
// count back while the fraction still counts forward (-1.25 is 1899-12-29 06:00).
DATE VariantDate(const FILETIME& time) {
  const auto ticks = static_cast<std::int64_t>(static_cast<ULONGLONG>(time.dwHighDateTime) << 32 |
                                               time.dwLowDateTime);
  const double days = static_cast<double>(ticks - kTicksFrom1601To1899) / kTicksPerDay;
  const double whole_days = std::floor(days);
  return days >= 0 ? days : 2 * whole_days - days;
}

HRESULT ConvertPropertyValues(const contract::ShellItemPropertyValues& from,
                              IServer::GetPropertiesResult* values) {
  // an answer for no item cannot be placed: an invalid argument
  if (!from.Item) return E_INVALIDARG;
  HRESULT hr = FromWcf(*from.Item, &values->Item);
  if (FAILED(hr) || !from.Values) return hr;
  for (const std::optional<contract::ShellPropertyValue>& entry : *from.Values) {
    if (!entry) continue;
    PropertyValue& value = values->Values.emplace_back();
    if (entry->Key) value.Key = {entry->Key->FormatId, entry->Key->PropertyId};
    if (!entry->Value) continue;
    if (entry->Value->DisplayValue) {
      value.DisplayValue = std::make_shared<const std::u16string>(*entry->Value->DisplayValue);
    }
    VARIANT converted;
    VariantInit(&converted);
    hr = FromWcf(*entry->Value, &converted);
    // a string value without its string is no value, not a failure
    if (hr == E_POINTER) continue;
    if (FAILED(hr)) {
      OutputDebugStringW(u"InitVariantFromWcf\n");
      return hr;
    }
    value.Value = converted;  // VT_NULL held nothing; the value now owns what converted held
  }
  return S_OK;
}

}  // namespace

LONGLONG ToWcf(HWND window) {
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(window));
}

contract::ShellIdListAbsoluteWcf AbsoluteIdList(PCUIDLIST_RELATIVE list) {
  return {.Value = IdListBytes(list)};
}

contract::ShellItemIdChildWcf ChildIdList(PCUIDLIST_RELATIVE list) {
  return {.Value = IdListBytes(list)};
}

contract::ShellPropertyKeyWcf ToWcf(const PROPERTYKEY& key,
                                    std::optional<std::u16string> column_name) {
  return {.ColumnName = std::move(column_name), .FormatId = key.fmtid, .PropertyId = key.pid};
}

contract::ShellGetMenuItemsMenuWcf ToWcf(const IServer::GetMenuItemsMenu& entry) {
  return {.BarBreak = false,
          .Bitmap = soap::Bytes{},
          .Caption = entry.Caption,
          .Checked = false,
          .DefaultItem = false,
          .Enabled = false,
          .HelpString = std::nullopt,
          .RadioChecked = false,
          .Separator = false,
          .SubMenu = std::nullopt,
          .Verb = entry.Verb};
}

contract::ShellDataObjectWcf ToWcf(const IServer::ShellDataObject& data) {
  std::optional<soap::List<std::u16string>> paths;
  if (data.HasHDROPData) paths.emplace(data.HDROPData.begin(), data.HDROPData.end());
  return {.HDROPData = std::move(paths),
          .HasFileData = false,
          .StringData = TextOrNil(data.HasStringData, data.StringData)};
}

contract::DragEventArgsWcf ToWcf(const IServer::DragEventArgs& args) {
  return {.AllowedEffect = args.AllowedEffect,
          .Data = ToWcf(args.Data),
          .KeyState = static_cast<INT>(args.KeyState),
          .WindowHandle = ToWcf(args.WindowHandle),
          .X = args.X,
          .Y = args.Y};
}

DWORD ItemAttributes(DWORD attributes, bool deleted) {
  attributes = (attributes & ~kAttributesNotCarried) | SFGAO_REMOVABLE;
  if (attributes & SFGAO_HASSUBFOLDER) attributes |= SFGAO_FOLDER;
  if (attributes & SFGAO_FOLDER) attributes |= SFGAO_BROWSABLE;
  if (deleted) attributes |= SFGAO_NONENUMERATED;
  return attributes;
}

HRESULT FromWcf(const soap::DateTime& time, FILETIME* file_time) {
  // a time before 1601 has no FILETIME: the platform's conversion rejects it as invalid
  if (time.ticks < kTicksFrom0001To1601) return WS_E_INVALID_FORMAT;
  const auto ticks = static_cast<ULONGLONG>(time.ticks - kTicksFrom0001To1601);
  file_time->dwLowDateTime = static_cast<DWORD>(ticks);
  file_time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return S_OK;
}

HRESULT FromWcf(const contract::ShellItemWcf& from, ITEMDATA* item) {
  item->Deleted = from.Deleted;
  item->Attributes = ItemAttributes(from.Attributes, from.Deleted);
  item->Id = from.Id.value_or(u"");
  item->Name = from.Name.value_or(u"");
  item->TarnId = from.TarnId.value_or(u"");
  item->IconPath = from.Icon ? from.Icon->Path.value_or(u"") : u"";
  item->IconIndex = from.Icon ? from.Icon->Index : -1;
  item->IconDontCache = from.Icon && from.Icon->DontCache;
  const std::optional<contract::ShellVariantWcf>& date = from.LastModifiedDate;
  if (date && date->DisplayValue) {
    item->LastModifiedText = std::make_shared<std::u16string>(*date->DisplayValue);
  }
  // an item without its modification date is an unusable answer
  if (!date || date->Type != VT_DATE) return E_FAIL;
  return FromWcf(date->DateTimeValue, &item->LastModified);
}

HRESULT FromWcf(const contract::ShellVariantWcf& from, VARIANT* value) {
  switch (from.Type) {
    case VT_EMPTY:
      value->vt = VT_EMPTY;
      return S_OK;
    case VT_DATE: {
      FILETIME time;
      const HRESULT hr = FromWcf(from.DateTimeValue, &time);
      if (FAILED(hr)) return hr;
      value->date = VariantDate(time);
      value->vt = VT_DATE;
      return S_OK;
    }
    case VT_BOOL:
      value->boolVal = from.BooleanValue ? VARIANT_TRUE : VARIANT_FALSE;
      value->vt = VT_BOOL;
      return S_OK;
    case VT_DECIMAL:
      value->decVal = {.wReserved = 0,
                       .scale = from.DecimalValue.scale,
                       .sign = static_cast<BYTE>(from.DecimalValue.negative ? DECIMAL_NEG : 0),
                       .Hi32 = from.DecimalValue.hi32,
                       .Lo32 = static_cast<ULONG>(from.DecimalValue.lo64),
                       .Mid32 = static_cast<ULONG>(from.DecimalValue.lo64 >> 32)};
      value->vt = VT_DECIMAL;
      return S_OK;
    case VT_I8:
      value->llVal = from.Int64Value;
      value->vt = VT_I8;
      return S_OK;
    case VT_UI8:
      value->ullVal = from.UInt64Value;
      value->vt = VT_UI8;
      return S_OK;
    case VT_LPWSTR: {  // a string travels as type 31 and is held as a BSTR
      // a string value without its string lacks a required string
      if (!from.StringValue) return E_POINTER;
      const std::u16string& text = *from.StringValue;
      value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (value->bstrVal == nullptr) return E_OUTOFMEMORY;
      value->vt = VT_BSTR;
      return S_OK;
    }
    default:
      // a type this system does not carry is an unusable answer
      return E_FAIL;
  }
}

InvokeResult FromWcf(const ShellColumnWcf& from, IServer::GetShellColumnsResult* column) {
  column->DefaultVisible = from.DefaultVisible;
  column->Fmtid = from.Fmtid;
  column->Name = from.Name.value_or(u"");
  column->Pid = from.Pid;
  column->Width = from.Width;
  column->State = from.State;
  column->FormatModifier = from.FormatModifier.value_or(u"");
  column->ContentValueColumn = from.ContentValueColumn;
  column->PreviewDetailsColumn = from.PreviewDetailsColumn;
  column->TileViewColumn = from.TileViewColumn;
  // Alignment and data type number as the enumerations order them; any other value is an
  // unusable answer, named by the conversion that met it.
  switch (from.Fmt) {
    case ShellColumnWcf::FormatWcf::Center:
    case ShellColumnWcf::FormatWcf::Left:
    case ShellColumnWcf::FormatWcf::Right:
      column->Fmt = static_cast<int>(from.Fmt);
      break;
    default:
      return InvokeResult(E_FAIL, u"toFormat()");
  }
  switch (from.DataType) {
    case ShellColumnWcf::DataTypeWcf::Date:
    case ShellColumnWcf::DataTypeWcf::Numeric:
    case ShellColumnWcf::DataTypeWcf::String:
      column->DataType = static_cast<int>(from.DataType);
      return S_OK;
    default:
      return InvokeResult(E_FAIL, u"toDataType()");
  }
}

void FromWcf(const contract::ShellGetMenuItemsMenuWcf& from, IServer::GetMenuItemsMenu* entry) {
  entry->Caption = from.Caption.value_or(u"");
  entry->Verb = from.Verb.value_or(u"");
  entry->HelpString = from.HelpString.value_or(u"");
  entry->BarBreak = from.BarBreak;
  entry->Bitmap = from.Bitmap.value_or(soap::Bytes{});
  entry->Checked = from.Checked;
  entry->DefaultItem = from.DefaultItem;
  entry->Enabled = from.Enabled;
  entry->RadioChecked = from.RadioChecked;
  entry->Separator = from.Separator;
  entry->SubMenu.clear();
  if (!from.SubMenu) return;
  for (const std::optional<contract::ShellGetMenuItemsMenuWcf>& sub_entry : *from.SubMenu) {
    if (!sub_entry) continue;
    FromWcf(*sub_entry,
            entry->SubMenu.emplace_back(std::make_shared<IServer::GetMenuItemsMenu>()).get());
  }
}

HRESULT FromWcf(const contract::ShellCommandResultWcf& from,
                IServer::OnExecuteMenuItemResult* result) {
  result->IsFullReloadRequired = from.IsFullReloadRequired;
  switch (from.Status) {
    case contract::CommandStatus::Async:
    case contract::CommandStatus::Failure:
    case contract::CommandStatus::Success:
      result->Status = static_cast<int>(from.Status);
      break;
    default:
      // a status outside the enumeration is reported as an invalid argument
      return E_INVALIDARG;
  }
  const std::pair<const std::optional<soap::List<contract::ShellItemWcf>>*, std::vector<ITEMDATA>*>
      lists[] = {{&from.ItemsCreated, &result->ItemsCreated},
                 {&from.ItemsDeleted, &result->ItemsDeleted},
                 {&from.ItemsUpdated, &result->ItemsUpdated},
                 {&from.ItemsRequiringRefresh, &result->ItemsRequiringRefresh}};
  for (const auto& [items, converted] : lists) {
    converted->clear();
    if (!*items) continue;
    const InvokeResult outcome = AppendFromWcf(**items, DefaultItemData(), converted);
    if (outcome.Failed()) return outcome.hr;
  }
  return S_OK;
}

void FromWcf(const contract::ShellDataObjectWcf& from, IServer::ShellDataObject* data) {
  if (from.HDROPData && !from.HDROPData->empty()) {
    data->HDROPData.clear();
    for (const std::optional<std::u16string>& path : *from.HDROPData) {
      if (path) data->HDROPData.push_back(*path);
    }
    data->HasHDROPData = true;
  }
  if (from.StringData) {
    data->StringData = *from.StringData;
    data->HasStringData = true;
  }
  if (from.HasFileData) data->HasFileData = true;
}

HRESULT FromWcf(const contract::ShellFileDescriptorWcf& from, FILEDESCRIPTORW* descriptor) {
  // a descriptor without its name lacks a required string
  if (!from.Name) return E_POINTER;
  // a name that does not fit MAX_PATH with its terminator is an unusable answer
  if (from.Name->size() >= MAX_PATH) return E_FAIL;
  std::copy(from.Name->begin(), from.Name->end(), descriptor->cFileName);
  descriptor->cFileName[from.Name->size()] = u'\0';
  descriptor->dwFileAttributes = from.FileAttributes;
  descriptor->dwFlags = from.Flags;
  const struct {
    DWORD flag;
    const soap::DateTime& time;
    FILETIME& field;
  } times[] = {{FD_WRITESTIME, from.LastWriteTime, descriptor->ftLastWriteTime},
               {FD_ACCESSTIME, from.LastAccessTime, descriptor->ftLastAccessTime},
               {FD_CREATETIME, from.CreationTime, descriptor->ftCreationTime}};
  for (const auto& time : times) {
    if (!(from.Flags & time.flag)) continue;
    const HRESULT hr = FromWcf(time.time, &time.field);
    if (FAILED(hr)) return hr;
  }
  if (from.Flags & FD_FILESIZE) {
    const auto size = static_cast<ULONGLONG>(from.Size);
    descriptor->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    descriptor->nFileSizeLow = static_cast<DWORD>(size);
  }
  return S_OK;
}

HRESULT FromWcf(const contract::ShellItemPropertyValues& from,
                IServer::GetPropertiesResult* values) {
  const HRESULT hr = ConvertPropertyValues(from, values);
  if (FAILED(hr)) OutputDebugStringW(u"Convert\n");
  return hr;
}

}  // namespace RuvuvOdorazazavOD
