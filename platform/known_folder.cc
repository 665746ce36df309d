#include "platform/known_folder.h"

#include <cstdlib>
#include <mutex>

#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

constexpr char kSystemFolderVariable[] = "TARN_SYSTEM_FOLDER";
constexpr char kDefaultSystemFolder[] = "/usr/lib/tarn/system";

struct SystemFolderSetting {
  std::mutex mutex;
  std::u16string path;
};

SystemFolderSetting& Setting() {
  static SystemFolderSetting setting;
  return setting;
}

// A setting may be written in either form; a leading "X:" marks the Windows one.
std::u16string AsWindowsPath(std::string_view configured) {
  if (configured.size() >= 2 && configured[1] == ':') return platform::Utf8ToUtf16(configured);
  return platform::PosixToWindowsPath(configured);
}

std::u16string WithoutTrailingSeparator(std::u16string path) {
  // "Z:\" is a root and keeps its backslash.
  while (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  return path;
}

}  // namespace

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD, HANDLE, PWSTR* ppszPath) {
  if (ppszPath == nullptr) return E_INVALIDARG;
  *ppszPath = nullptr;
  if (rfid != FOLDERID_System) return E_INVALIDARG;
  std::u16string path = platform::SystemFolder();
  auto* copy = static_cast<PWSTR>(CoTaskMemAlloc((path.size() + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  path.copy(copy, path.size());
  copy[path.size()] = u'\0';
  *ppszPath = copy;
  return S_OK;
}

namespace platform {

void SetSystemFolder(std::u16string windows_path) {
  SystemFolderSetting& setting = Setting();
  std::lock_guard lock(setting.mutex);
  setting.path = std::move(windows_path);
}

std::u16string SystemFolder() {
  {
    SystemFolderSetting& setting = Setting();
    std::lock_guard lock(setting.mutex);
    if (!setting.path.empty()) return WithoutTrailingSeparator(setting.path);
  }
  const char* configured = std::getenv(kSystemFolderVariable);
  if (configured != nullptr && *configured != '\0')
    return WithoutTrailingSeparator(AsWindowsPath(configured));
  return AsWindowsPath(kDefaultSystemFolder);
}

}  // namespace platform
