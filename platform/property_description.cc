#include "platform/property_description.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "platform/automation.h"
#include "platform/com_memory.h"
#include "platform/file_attributes.h"
#include "platform/property_keys.h"
#include "platform/text.h"
#include "platform/time_zone.h"

namespace {

__extension__ typedef unsigned __int128 Uint128;

// How the values of a key are written beyond the rules every value follows.
enum class Display { kPlain, kByteSize, kDate, kAttributes, kKind };

struct Description {
  PROPERTYKEY key;
  const char16_t* canonical_name;
  Display display;
};

constexpr Description kDescriptions[] = {
    {PKEY_ItemNameDisplay, u"System.ItemNameDisplay", Display::kPlain},
    {PKEY_ItemName, u"System.ItemName", Display::kPlain},
    {PKEY_ItemType, u"System.ItemType", Display::kPlain},
    {PKEY_ItemTypeText, u"System.ItemTypeText", Display::kPlain},
    {PKEY_FileName, u"System.FileName", Display::kPlain},
    {PKEY_FileExtension, u"System.FileExtension", Display::kPlain},
    {PKEY_Size, u"System.Size", Display::kByteSize},
    {PKEY_DateModified, u"System.DateModified", Display::kDate},
    {PKEY_DateCreated, u"System.DateCreated", Display::kDate},
    {PKEY_DateAccessed, u"System.DateAccessed", Display::kDate},
    {PKEY_FileAttributes, u"System.FileAttributes", Display::kAttributes},
    {PKEY_Kind, u"System.Kind", Display::kKind},
    {PKEY_PerceivedType, u"System.PerceivedType", Display::kPlain},
    {PKEY_NamespaceCLSID, u"System.NamespaceCLSID", Display::kPlain},
    {PKEY_OfflineAvailability, u"System.OfflineAvailability", Display::kPlain},
    {PKEY_OfflineStatus, u"System.OfflineStatus", Display::kPlain},
    {PKEY_ThumbnailCacheId, u"System.ThumbnailCacheId", Display::kPlain},
    {PKEY_Title, u"System.Title", Display::kPlain},
    {PKEY_Author, u"System.Author", Display::kPlain},
    {PKEY_Keywords, u"System.Keywords", Display::kPlain},
    {PKEY_Comment, u"System.Comment", Display::kPlain},
    {PKEY_Document_LastAuthor, u"System.Document.LastAuthor", Display::kPlain},
    {PKEY_Document_Version, u"System.Document.Version", Display::kPlain},
    {PKEY_Status, u"System.Status", Display::kPlain},
    {PKEY_PropList_TileInfo, u"System.PropList.TileInfo", Display::kPlain},
    {PKEY_PropList_PreviewTitle, u"System.PropList.PreviewTitle", Display::kPlain},
    {PKEY_PropList_PreviewDetails, u"System.PropList.PreviewDetails", Display::kPlain},
    {PKEY_PropList_ContentViewModeForBrowse, u"System.PropList.ContentViewModeForBrowse",
     Display::kPlain},
};

const Description* Find(const PROPERTYKEY& key) {
  for (const Description& description : kDescriptions) {
    if (description.key == key) return &description;
  }
  return nullptr;
}

HRESULT TaskString(std::u16string_view text, PWSTR* out) {
  auto* copy = static_cast<PWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  copy[text.size()] = 0;
  *out = copy;
  return S_OK;
}

// Three significant digits, the rest cut; below 1 KB in bytes, then in the largest unit that
// keeps the number under 1000 (so 1000 KB is "0.97 MB").
std::u16string ByteSizeText(ULONGLONG bytes) {
  if (bytes < 1024) return platform::Utf8ToUtf16(std::to_string(bytes) + " bytes");
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  int unit = 0;
  Uint128 divisor = 1024;
  while (bytes >= 1000 * divisor && unit + 1 < static_cast<int>(std::size(kUnits))) {
    divisor *= 1024;
    ++unit;
  }
  const auto hundredths = static_cast<std::uint64_t>(bytes * static_cast<Uint128>(100) / divisor);
  char text[32];
  if (hundredths < 1000)
    std::snprintf(text, sizeof text, "%u.%02u %s", static_cast<unsigned>(hundredths / 100),
                  static_cast<unsigned>(hundredths % 100), kUnits[unit]);
  else if (hundredths < 10000)
    std::snprintf(text, sizeof text, "%u.%u %s", static_cast<unsigned>(hundredths / 100),
                  static_cast<unsigned>(hundredths / 10 % 10), kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(hundredths / 100),
                  kUnits[unit]);
  return platform::Utf8ToUtf16(text);
}

// A UTC date in local time, to the minute.
std::optional<std::u16string> LocalDateText(DATE date) {
  FILETIME utc_time{};
  SYSTEMTIME utc{}, local{};
  if (!platform::VariantDateToFileTime(date, utc_time) || !FileTimeToSystemTime(&utc_time, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return std::nullopt;
  return platform::FormatShortDate(local) + u" " + platform::FormatTime(local, false);
}

std::u16string AttributesText(ULONGLONG attributes) {
  static constexpr struct {
    DWORD bit;
    char16_t letter;
  } kLetters[] = {
      {FILE_ATTRIBUTE_READONLY, u'R'},      {FILE_ATTRIBUTE_HIDDEN, u'H'},
      {FILE_ATTRIBUTE_SYSTEM, u'S'},        {FILE_ATTRIBUTE_DIRECTORY, u'D'},
      {FILE_ATTRIBUTE_ARCHIVE, u'A'},       {FILE_ATTRIBUTE_NORMAL, u'N'},
      {FILE_ATTRIBUTE_TEMPORARY, u'T'},     {FILE_ATTRIBUTE_SPARSE_FILE, u'P'},
      {FILE_ATTRIBUTE_REPARSE_POINT, u'L'}, {FILE_ATTRIBUTE_COMPRESSED, u'C'},
      {FILE_ATTRIBUTE_OFFLINE, u'O'},       {FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, u'I'},
      {FILE_ATTRIBUTE_ENCRYPTED, u'E'},
  };
  std::u16string text;
  for (const auto& row : kLetters) {
    if (attributes & row.bit) text += row.letter;
  }
  return text;
}

std::u16string KindTitle(std::u16string_view kind) {
  if (kind == u"folder") return u"Folder";
  if (kind == u"document") return u"Document";
  return std::u16string(kind);
}

std::optional<ULONGLONG> WholeNumber(const VARIANT& value) {
  switch (value.vt) {
    case VT_UI1:
      return value.bVal;
    case VT_UI2:
      return value.uiVal;
    case VT_UI4:
      return value.ulVal;
    case VT_UINT:
      return value.uintVal;
    case VT_UI8:
      return value.ullVal;
    case VT_I1:
      if (value.cVal >= 0) return value.cVal;
      break;
    case VT_I2:
      if (value.iVal >= 0) return value.iVal;
      break;
    case VT_I4:
      if (value.lVal >= 0) return value.lVal;
      break;
    case VT_INT:
      if (value.intVal >= 0) return value.intVal;
      break;
    case VT_I8:
      if (value.llVal >= 0) return value.llVal;
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::u16string_view TextOf(const VARIANT& value) {
  return {value.bstrVal, SysStringLen(value.bstrVal)};
}

// One value of a kind a VARIANT holds.
HRESULT FormatValue(Display display, const VARIANT& value, std::u16string& text) {
  const std::optional<ULONGLONG> whole = WholeNumber(value);
  if (display == Display::kByteSize && whole) {
    text = ByteSizeText(*whole);
  } else if (display == Display::kAttributes && whole) {
    text = AttributesText(*whole);
  } else if (display == Display::kKind && value.vt == VT_BSTR) {
    text = KindTitle(TextOf(value));
  } else if (value.vt == VT_DATE) {
    std::optional<std::u16string> date = LocalDateText(value.date);
    if (!date) return DISP_E_OVERFLOW;
    text = std::move(*date);
  } else if (value.vt == VT_BOOL) {
    text = value.boolVal ? u"Yes" : u"No";
  } else if (value.vt == VT_BSTR) {
    text = TextOf(value);
  } else {
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    text = platform::GroupThousands(platform::Utf16ToUtf8(TextOf(converted)));
    VariantClear(&converted);
  }
  return S_OK;
}

HRESULT Format(Display display, const PROPVARIANT& value, std::u16string& text) {
  if (value.vt == (VT_VECTOR | VT_LPWSTR)) {
    text.clear();
    for (ULONG i = 0; i < value.calpwstr.cElems; ++i) {
      if (i > 0) text += u"; ";
      std::u16string_view element = value.calpwstr.pElems[i] ? value.calpwstr.pElems[i] : u"";
      text += display == Display::kKind ? KindTitle(element) : std::u16string(element);
    }
    return S_OK;
  }
  VARIANT converted;
  HRESULT hr = PropVariantToVariant(&value, &converted);
  if (FAILED(hr)) return hr;
  hr = FormatValue(display, converted, text);
  VariantClear(&converted);
  return hr;
}

}  // namespace

HRESULT PSGetNameFromPropertyKey(REFPROPERTYKEY propkey, PWSTR* ppszCanonicalName) {
  if (ppszCanonicalName == nullptr) return E_POINTER;
  *ppszCanonicalName = nullptr;
  const Description* description = Find(propkey);
  if (description == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  return TaskString(description->canonical_name, ppszCanonicalName);
}

HRESULT PSFormatForDisplayAlloc(REFPROPERTYKEY key, REFPROPVARIANT propvar,
                                PROPDESC_FORMAT_FLAGS pdff, PWSTR* ppszDisplay) {
  if (ppszDisplay == nullptr) return E_POINTER;
  *ppszDisplay = nullptr;
  if ((pdff & ~PDFF_NOAUTOREADINGORDER) != 0) return E_INVALIDARG;
  const Description* description = Find(key);
  if (description == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  std::u16string text;
  HRESULT hr = Format(description->display, propvar, text);
  if (FAILED(hr)) return hr;
  return TaskString(text, ppszDisplay);
}
