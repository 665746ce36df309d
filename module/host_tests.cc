#include "module/host_tests.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/known_folder.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/text.h"

namespace RuvuvOdorazazavOD {

namespace {

constexpr DWORD kPathBufferSize = MAX_PATH;
constexpr std::u16string_view kExplorerName = u"\\EXPLORER.EXE";
constexpr std::u16string_view kEmulatorName = u"\\TARN.TESTING.SHELLEMULATOR.EXE";
constexpr std::u16string_view kPickerHostName = u"\\PICKERHOST.EXE";

// The host name, written once; readers that see `filled` read `name` without the lock.
struct HostNameCache {
  std::mutex mutex;
  std::u16string name;
  std::atomic<bool> filled{false};
};

HostNameCache& TheHostNameCache() {
  static HostNameCache cache;
  return cache;
}

// The host executable's full path, upper-cased; failures as GetHostExecutableName says.
HRESULT ReadHostExecutablePath(std::u16string& path) {
  WCHAR buffer[kPathBufferSize];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, kPathBufferSize);
  if (length == 0) {
    const DWORD error = GetLastError();
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    path.clear();
    return S_OK;
  }
  // A path that does not fit comes back cut to the buffer.
  if (length >= kPathBufferSize) return E_UNEXPECTED;
  path = platform::ToUpperString(std::u16string_view(buffer, length));
  return S_OK;
}

}  // namespace

HRESULT GetHostExecutableName(std::u16string& name) {
  std::u16string path;
  const HRESULT hr = ReadHostExecutablePath(path);
  if (FAILED(hr)) return hr;
  if (path.empty()) {
    name.clear();
    return S_OK;
  }
  const std::size_t backslash = path.rfind(u'\\');
  if (backslash == std::u16string::npos) return E_FAIL;
  name = path.substr(backslash);
  return S_OK;
}

HRESULT IsApplicationHost(bool& application_host) {
  HostNameCache& cache = TheHostNameCache();
  if (!cache.filled.load(std::memory_order_acquire)) {
    const std::lock_guard lock(cache.mutex);
    if (!cache.filled.load(std::memory_order_relaxed)) {
      std::u16string name;
      const HRESULT hr = GetHostExecutableName(name);
      if (FAILED(hr)) return hr;
      if (name.empty()) return E_FAIL;
      cache.name = std::move(name);
      cache.filled.store(true, std::memory_order_release);
    }
  }
  application_host = cache.name != kExplorerName && cache.name != kEmulatorName;
  return S_OK;
}

bool IsApplicationHost() {
  bool application_host = false;
  return SUCCEEDED(IsApplicationHost(application_host)) && application_host;
}

HRESULT IsPickerHost(bool& picker_host) {
  std::u16string host_path;
  HRESULT hr = ReadHostExecutablePath(host_path);
  if (FAILED(hr)) return hr;

  PWSTR system_folder = nullptr;
  hr = SHGetKnownFolderPath(FOLDERID_System, 0, nullptr, &system_folder);
  if (FAILED(hr)) return hr;
  // Freed however the copy ends, a failed allocation included.
  const std::unique_ptr<WCHAR, decltype(&CoTaskMemFree)> owned_folder(system_folder,
                                                                      &CoTaskMemFree);
  std::u16string picker_path = platform::ToUpperString(owned_folder.get());
  picker_path += kPickerHostName;

  picker_host = host_path == picker_path;
  return S_OK;
}

std::u16string GetOwnModuleName() {
  // Any address inside this module finds it.
  static const char kAnchor = 0;
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&kAnchor), &module)) {
    return {};
  }
  WCHAR path[kPathBufferSize];
  const DWORD length = GetModuleFileNameW(module, path, kPathBufferSize);
  if (length == 0 || length >= kPathBufferSize) return {};

  LPWSTR file_name = PathFindFileNameW(path);
  if (file_name == path) return {};
  PathRemoveExtensionW(file_name);
  return file_name;
}

namespace testing {

void ResetHostNameCache() {
  HostNameCache& cache = TheHostNameCache();
  const std::lock_guard lock(cache.mutex);
  cache.name.clear();
  cache.filled.store(false, std::memory_order_release);
}

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
