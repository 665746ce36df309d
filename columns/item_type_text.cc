#include "columns/item_type_text.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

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

// What the shell says of a type: whether HKEY_CLASSES_ROOT holds it, as far as its default
// value says, and the name SHGetFileInfoW gives it (none when that fails).
struct ShellType {
  bool known = false;
  std::optional<std::u16string> name;
};

ShellType AskShell(const std::u16string& type_text, DWORD attributes) {
  ShellType type;
  DWORD size = 0;
  type.known = RegGetValueW(HKEY_CLASSES_ROOT, type_text.c_str(), nullptr, RRF_RT_ANY, nullptr,
                            nullptr, &size) == ERROR_SUCCESS;
  SHFILEINFOW info{};
  if (SHGetFileInfoW(type_text.c_str(), attributes, &info, sizeof(info),
                     SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES) != 0) {
    type.name = info.szTypeName;
  }
  return type;
}

// The shell's answers by type and attributes, until the value cache is next cleared, which
// every enumeration does: a listing asks the shell once per type, not once per item, and each
// question reads the registry's files.
std::mutex shell_types_mutex;
std::map<std::pair<std::u16string, DWORD>, ShellType> shell_types;
std::uint64_t shell_types_clear_count = 0;

ShellType ShellTypeOf(const std::u16string& type_text, DWORD attributes) {
  const std::uint64_t clear_count = Server::Cache::ClearCount();
  std::pair<std::u16string, DWORD> key(type_text, attributes);
  {
    const std::scoped_lock lock(shell_types_mutex);
    if (shell_types_clear_count != clear_count) {
      shell_types.clear();
      shell_types_clear_count = clear_count;
    }
    if (const auto found = shell_types.find(key); found != shell_types.end()) return found->second;
  }
  ShellType type = AskShell(type_text, attributes);
  const std::scoped_lock lock(shell_types_mutex);
  if (shell_types_clear_count == clear_count) shell_types.try_emplace(std::move(key), type);
  return type;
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
  const DWORD attributes = (item.Attributes & SFGAO_FOLDER) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  const ShellType shell = ShellTypeOf(type_text, attributes);
  if (!shell.known &&
      SUCCEEDED(GetItemTypeTextFromServer(data_source, parent, child, type_text, out))) {
    return S_OK;
  }
  if (!shell.name) {
    OutputDebugStringW(u"SHGetFileInfo\n");
    return E_FAIL;
  }
  return SetTextValue(out, *shell.name);
}

namespace testing {

void ResetItemTypeTexts() {
  {
    const std::scoped_lock lock(shell_types_mutex);
    shell_types.clear();
  }
  const std::scoped_lock lock(type_texts_mutex);
  type_texts.clear();
}

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
