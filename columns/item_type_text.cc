#include "columns/item_type_text.h"

#include <map>
#include <mutex>

#include "columns/item_context.h"
#include "columns/value_cache.h"
#include "platform/debug_output.h"
#include "platform/file_attributes.h"
#include "platform/file_types.h"
#include "platform/property_keys.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace RuvuvOdorazazavOD {

namespace {

// The service's names by upper-cased type text; an empty name: it has none.
std::mutex type_texts_mutex;
std::map<std::u16string, std::u16string> type_texts;

// Whether HKEY_CLASSES_ROOT holds the type, as far as its default value says.
bool ShellKnowsType(const std::u16string& type_text) {
  DWORD size = 0;
  return RegGetValueW(HKEY_CLASSES_ROOT, type_text.c_str(), nullptr, RRF_RT_ANY, nullptr, nullptr,
                      &size) == ERROR_SUCCESS;
}

}  // namespace

HRESULT GetItemTypeTextFromServer(const GUID& data_source, PCUIDLIST_ABSOLUTE parent,
                                  PCUITEMID_CHILD child, const std::u16string& type_text,
                                  VARIANT& out) {
  const std::u16string lookup = platform::ToUpperString(type_text);
  std::u16string name;
  bool known = false;
  {
    const std::scoped_lock lock(type_texts_mutex);
    if (const auto found = type_texts.find(lookup); found != type_texts.end()) {
      name = found->second;
      known = true;
    }
  }
  if (!known) {
    Server::Cache::CachedValue value;
    const HRESULT hr =
        Server::Cache::GetColumnValue(data_source, parent, child, PKEY_ItemTypeText, value);
    if (FAILED(hr) && hr != E_NOTIMPL && hr != E_POINTER) {
      OutputDebugStringW(u"Server::Cache::GetColumnValue\n");
      return hr;
    }
    // A value of another kind is no name either.
    if (SUCCEEDED(hr) && value.Value.vt == VT_BSTR && value.Value.bstrVal != nullptr)
      name.assign(value.Value.bstrVal, SysStringLen(value.Value.bstrVal));
    const std::scoped_lock lock(type_texts_mutex);
    name = type_texts.try_emplace(lookup, name).first->second;  // the first thread's stands
  }
  if (name.empty()) {
    OutputDebugStringW(u"GetItemTypeTextFromServer -> E_FAIL\n");
    return E_FAIL;
  }
  return SetTextValue(out, name);
}

HRESULT GetItemTypeText(const GUID& data_source, PCUIDLIST_ABSOLUTE parent, PCUITEMID_CHILD child,
                        const ITEMDATA& item, const std::u16string& type_text, VARIANT& out) {
  if (!ShellKnowsType(type_text) &&
      SUCCEEDED(GetItemTypeTextFromServer(data_source, parent, child, type_text, out))) {
    return S_OK;
  }
  SHFILEINFOW info{};
  const DWORD attributes = (item.Attributes & SFGAO_FOLDER) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (SHGetFileInfoW(type_text.c_str(), attributes, &info, sizeof(info),
                     SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES) == 0) {
    OutputDebugStringW(u"SHGetFileInfo\n");
    return E_FAIL;
  }
  return SetTextValue(out, info.szTypeName);
}

namespace testing {

void ResetItemTypeTexts() {
  const std::scoped_lock lock(type_texts_mutex);
  type_texts.clear();
}

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
