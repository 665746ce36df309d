#include "columns/property_values.h"

#include <new>

#include "columns/item_context.h"
#include "columns/item_type_text.h"
#include "columns/value_cache.h"
#include "file/file.h"
#include "folder/folder.h"
#include "platform/automation.h"
#include "platform/com_memory.h"
#include "platform/debug_output.h"
#include "platform/file_attributes.h"
#include "platform/file_types.h"
#include "platform/path.h"
#include "platform/property_description.h"
#include "platform/property_keys.h"
#include "platform/time_zone.h"

namespace RuvuvOdorazazavOD {

namespace {

// The extension's own keys without a published name.
constexpr PROPERTYKEY kDataSourceIdKey{PKEY_NamespaceCLSID.fmtid, 1006};
constexpr PROPERTYKEY kItemIdKey{
    {0xF21D9941, 0x81F0, 0x471A, {0xAD, 0xEE, 0x4E, 0x74, 0xB4, 0x92, 0x17, 0xED}}, 100};
constexpr PROPERTYKEY kTarnIdKey{
    {0xB96EFF7B, 0x35CA, 0x4A35, {0x86, 0x07, 0x29, 0xE3, 0xA5, 0x4C, 0x46, 0xEA}}, 100};

void SetUnsigned(VARIANT& out, ULONG number) {
  out.vt = VT_UI4;
  out.ulVal = number;
}

// The data-source id as the shell's VT_CLSID value, in the kind a VARIANT holds.
HRESULT SetDataSourceId(VARIANT& out, const GUID& id) {
  PROPVARIANT clsid;
  PropVariantInit(&clsid);
  clsid.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
  if (clsid.puuid == nullptr) return E_OUTOFMEMORY;
  clsid.vt = VT_CLSID;
  *clsid.puuid = id;
  const HRESULT hr = PropVariantToVariant(&clsid, &out);
  PropVariantClear(&clsid);
  return hr;
}

HRESULT SetFileTime(VARIANT& out, const FILETIME& time) {
  PROPVARIANT value;
  HRESULT hr = InitPropVariantFromFileTime(&time, &value);
  if (FAILED(hr)) {
    OutputDebugStringW(u"-> InitPropVariantFromFileTime() FAILED\n");
    return hr;
  }
  hr = PropVariantToVariant(&value, &out);
  PropVariantClear(&value);
  if (FAILED(hr)) OutputDebugStringW(u"-> PropVariantToVariant() FAILED\n");
  return hr;
}

bool IsFolderRecord(const ITEMDATA& data) {
  return (data.Attributes & SFGAO_FOLDER) != 0;
}

// The name's extension with its dot, as the path functions find it; empty without one.
std::u16string ExtensionOf(const std::u16string& name) {
  const std::u16string_view extension = PathFindExtensionW(name.c_str());
  if (extension.empty() || extension.front() != u'.') return {};
  return std::u16string(extension);
}

// The item's type text: "Directory" for a folder, else its extension; empty without one.
std::u16string TypeTextOf(const ITEMDATA& data) {
  return IsFolderRecord(data) ? u"Directory" : ExtensionOf(data.Name);
}

HRESULT SetPerceivedType(VARIANT& out, const ITEMDATA& data) {
  out.vt = VT_I4;
  if (IsFolderRecord(data)) {
    out.lVal = PERCEIVED_TYPE_FOLDER;
    return S_OK;
  }
  const std::u16string extension = ExtensionOf(data.Name);
  if (extension.empty()) {
    out.lVal = PERCEIVED_TYPE_UNKNOWN;
    return S_OK;
  }
  PERCEIVED type = PERCEIVED_TYPE_UNSPECIFIED;
  PERCEIVEDFLAG flags = 0;
  if (FAILED(AssocGetPerceivedType(extension.c_str(), &type, &flags, nullptr)))
    type = PERCEIVED_TYPE_UNSPECIFIED;
  out.lVal = type;
  return S_OK;
}

// A VT_DATE taken as UTC, in local time.
HRESULT ToLocalDate(DATE utc, DATE& local) {
  SYSTEMTIME universal;
  SYSTEMTIME here;
  if (!VariantTimeToSystemTime(utc, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &here) ||
      !SystemTimeToVariantTime(&here, &local)) {
    return E_FAIL;
  }
  return S_OK;
}

// A value as text: a date (UTC) in local time, a string as it is, anything else changed to
// text.
HRESULT TextOfValue(const VARIANT& value, std::u16string& text) {
  VARIANT local;
  const VARIANT* source = &value;
  if (value.vt == VT_DATE) {
    local.vt = VT_DATE;
    if (FAILED(ToLocalDate(value.date, local.date))) return E_FAIL;
    source = &local;
  }
  if (source->vt == VT_BSTR) {
    text.assign(source->bstrVal != nullptr ? source->bstrVal : u"", SysStringLen(source->bstrVal));
    return S_OK;
  }
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT hr = VariantChangeType(&converted, source, 0, VT_BSTR);
  if (SUCCEEDED(hr)) text.assign(converted.bstrVal, SysStringLen(converted.bstrVal));
  VariantClear(&converted);
  return hr;
}

// The extension's own answers for an item whose context is known.
HRESULT LocalValue(const ItemContext& context, const PROPERTYKEY& key, VARIANT& out) {
  const ITEMDATA& data = context.data;
  const bool folder = IsFolderRecord(data);
  if (key == kItemIdKey) return SetTextValue(out, data.Id);
  if (key == kTarnIdKey) return SetTextValue(out, data.TarnId);
  if (key == kDataSourceIdKey) return SetDataSourceId(out, context.data_source);
  if (key == PKEY_DateModified && data.LastModified.dwLowDateTime != 0 &&
      data.LastModified.dwHighDateTime != 0) {
    return SetFileTime(out, data.LastModified);
  }
  if (key == PKEY_FileAttributes) {
    SetUnsigned(out, folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
    return S_OK;
  }
  if (!folder && key == PKEY_FileName) return SetTextValue(out, data.Name);
  if (!folder && key == PKEY_FileExtension) {
    const std::u16string extension = ExtensionOf(data.Name);
    return extension.empty() ? S_OK : SetTextValue(out, extension);
  }
  if (key == PKEY_ItemType || key == PKEY_ItemTypeText) {
    const std::u16string type_text = TypeTextOf(data);
    if (type_text.empty()) return S_OK;  // VT_EMPTY
    if (key == PKEY_ItemType) return SetTextValue(out, type_text);
    return GetItemTypeText(context.data_source, context.parent.get(), context.child.get(), data,
                           type_text, out);
  }
  if (key == PKEY_PerceivedType) return SetPerceivedType(out, data);
  if (key == PKEY_ItemName) return SetTextValue(out, data.Name);
  if (key == PKEY_Kind) return SetTextValue(out, folder ? u"folder" : u"document");
  OutputDebugStringW(u"E_NOTIMPL\n");
  return E_NOTIMPL;
}

HRESULT SetDisplayName(CNSEItem& item, Server::Cache::CachedValue& out) {
  CString name;
  item.GetDisplayName(name);
  VARIANT text;
  if (FAILED(SetTextValue(text, name.Str()))) return E_OUTOFMEMORY;
  const HRESULT hr = out.Assign(text, nullptr);
  VariantClear(&text);
  return hr;
}

}  // namespace

HRESULT GetColumnValueForColumn(CNSEItem& item, VARIANT& value, const CShellColumn& column) {
  if (column.Index == 0) return E_INVALIDARG;
  if (value.vt == VT_BSTR) {
    std::u16string text;
    HRESULT hr = GetPropertyDisplayText(item, column, text);
    if (FAILED(hr)) return hr;
    VARIANT answer;
    hr = SetTextValue(answer, text);
    if (FAILED(hr)) return hr;
    VariantClear(&value);
    value = answer;
    return S_OK;
  }
  Server::Cache::CachedValue typed;
  const HRESULT hr = GetPropertyValue(item, column.Key, typed);
  if (FAILED(hr)) return hr;
  VariantClear(&value);
  value = typed.Value;
  typed.Value.vt = VT_EMPTY;  // handed over
  return S_OK;
}

HRESULT GetPropertyValue(CNSEItem& item, const PROPERTYKEY& key, Server::Cache::CachedValue& out) {
  if (key == PKEY_NamespaceCLSID) {
    GUID id;
    HRESULT hr = COrvikTarnEZMFCFolder::GetDataSourceId(item, id);
    if (FAILED(hr)) return hr;
    VARIANT value;
    VariantInit(&value);
    hr = SetDataSourceId(value, id);
    if (SUCCEEDED(hr)) hr = out.Assign(value, nullptr);
    VariantClear(&value);
    return hr;
  }
  if (key == PKEY_OfflineAvailability || key == PKEY_OfflineStatus) {
    VARIANT zero;
    SetUnsigned(zero, 0);
    return out.Assign(zero, nullptr);
  }
  ItemContext context;
  HRESULT hr = GetItemContext(item, context);
  if (SUCCEEDED(hr)) {
    VARIANT local;
    VariantInit(&local);
    if (SUCCEEDED(LocalValue(context, key, local))) {
      hr = out.Assign(local, nullptr);
      VariantClear(&local);
      return hr;
    }
    hr = Server::Cache::GetColumnValue(context.data_source, context.parent.get(),
                                       context.child.get(), key, out);
  }
  if (FAILED(hr) && key == PKEY_ItemNameDisplay) return SetDisplayName(item, out);
  return hr;
}

HRESULT GetLocalPropertyValue(CNSEItem& item, const PROPERTYKEY& key, VARIANT& out) {
  ItemContext context;
  const HRESULT hr = GetItemContext(item, context);
  if (FAILED(hr)) return hr;
  return LocalValue(context, key, out);
}

HRESULT GetPropertyDisplayText(CNSEItem& item, const CShellColumn& column, std::u16string& text) {
  if (column.Index == 0) return E_INVALIDARG;
  Server::Cache::CachedValue value;
  HRESULT hr = GetPropertyValue(item, column.Key, value);
  if (FAILED(hr)) return hr;
  if (value.DisplayValue) {
    text = *value.DisplayValue;
    return S_OK;
  }
  if (SUCCEEDED(FormatPropertyForDisplay(value.Value, column.Key, text))) return S_OK;
  return TextOfValue(value.Value, text);
}

HRESULT FormatPropertyForDisplay(const VARIANT& value, const PROPERTYKEY& key, std::u16string& text) {
  PWSTR name = nullptr;
  if (FAILED(PSGetNameFromPropertyKey(key, &name))) return E_FAIL;
  CoTaskMemFree(name);
  PROPVARIANT property;
  HRESULT hr = VariantToPropVariant(&value, &property);
  if (FAILED(hr)) return hr;
  PWSTR display = nullptr;
  hr = PSFormatForDisplayAlloc(key, property, PDFF_NOAUTOREADINGORDER, &display);
  PropVariantClear(&property);
  if (FAILED(hr)) return E_FAIL;
  text = display;
  CoTaskMemFree(display);
  return S_OK;
}

}  // namespace RuvuvOdorazazavOD
