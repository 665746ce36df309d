// The export CreateThumbnailCacheId: a fresh thumbnail cache id, the one the property system
// gives a new temporary file, which is removed again whatever happens.
#include "module/exports.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_attributes.h"
#include "platform/file_system_item.h"
#include "platform/guid.h"
#include "platform/path.h"
#include "platform/property_keys.h"
#include "platform/property_store.h"

namespace {

// "<temp folder>{GUID}", within MAX_PATH characters.
HRESULT NewTemporaryPath(std::u16string* path) {
  WCHAR folder[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, folder);
  if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
  if (length >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  GUID guid{};
  if (HRESULT hr = CoCreateGuid(&guid); FAILED(hr)) return hr;
  WCHAR name[39];
  StringFromGUID2(guid, name, 39);
  *path = std::u16string(folder, length) + name;
  if (path->size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  return S_OK;
}

// The thumbnail cache id that the property store of the file at `path` holds.
HRESULT ThumbnailCacheIdOf(const std::u16string& path, ULONGLONG* id) {
  ComPtr<IShellItem> item;
  HRESULT hr = SHCreateItemFromParsingName(path.c_str(), nullptr,
                                           IID_PPV_ARGS(item.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  ComPtr<IPropertyStore> store;
  hr = item->BindToHandler(nullptr, BHID_PropertyStore,
                           IID_PPV_ARGS(store.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  PROPVARIANT value{};
  hr = store->GetValue(PKEY_ThumbnailCacheId, &value);
  // A store without the id has none to give: no id of 0 passes for one.
  if (SUCCEEDED(hr) && value.vt != VT_UI8) hr = E_FAIL;
  if (SUCCEEDED(hr)) *id = value.uhVal;
  PropVariantClear(&value);
  return hr;
}

HRESULT CreateThumbnailCacheIdOf(ULONGLONG* id) {
  std::u16string path;
  HRESULT hr = NewTemporaryPath(&path);
  if (FAILED(hr)) return hr;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  hr = ThumbnailCacheIdOf(path, id);
  CloseHandle(file);
  DeleteFileW(path.c_str());
  return hr;
}

}  // namespace

bool CreateThumbnailCacheId(ULONGLONG* id) {
  if (id == nullptr) return false;
  ULONGLONG made = 0;
  if (FAILED(CreateThumbnailCacheIdOf(&made))) return false;
  *id = made;
  return true;
}
