#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/errors.h"
#include "platform/path.h"

namespace {

struct HostExecutable {
  std::mutex mutex;
  std::u16string announced_path;
  std::optional<DWORD> error;
};

HostExecutable& Host() {
  static HostExecutable host;
  return host;
}

// A loaded object: its load address (the handle) and its POSIX path.
struct LoadedObject {
  uintptr_t base = 0;
  std::string path;  // empty for the main program
};

// Calls `visit` with each loaded object until it answers true; answers that object.
template <typename Visitor>
std::optional<LoadedObject> FindLoadedObject(Visitor visit) {
  struct Search {
    Visitor* visit;
    std::optional<LoadedObject> found;
  } search{&visit, std::nullopt};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* state = static_cast<Search*>(data);
        uintptr_t lowest = UINTPTR_MAX;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_LOAD)
            lowest = std::min<uintptr_t>(lowest, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        }
        // The loader maps from the page that holds the first segment; that is the handle.
        lowest &= ~static_cast<uintptr_t>(getpagesize() - 1);
        LoadedObject object{lowest, info->dlpi_name != nullptr ? info->dlpi_name : ""};
        if (!(*state->visit)(object)) return 0;
        state->found = std::move(object);
        return 1;
      },
      &search);
  return search.found;
}

std::u16string HostExecutablePath() {
  HostExecutable& host = Host();
  {
    std::lock_guard lock(host.mutex);
    if (!host.announced_path.empty()) return host.announced_path;
  }
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::u16string() : platform::PosixToWindowsPath(exe.string());
}

// The Windows path of the object loaded at `base`; empty when none is.
std::u16string ModulePath(uintptr_t base) {
  auto object = FindLoadedObject([base](const LoadedObject& o) { return o.base == base; });
  if (!object) return {};
  // The main program has no name of its own here; it is the host executable.
  if (object->path.empty()) return HostExecutablePath();
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(object->path, error);
  if (error) return {};
  return platform::PosixToWindowsPath(absolute.lexically_normal().string());
}

std::u16string_view FileNamePart(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  auto lower = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

uintptr_t MainProgramBase() {
  auto main = FindLoadedObject([](const LoadedObject&) { return true; });
  return main ? main->base : 0;
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path;
  if (hModule == nullptr) {
    HostExecutable& host = Host();
    std::optional<DWORD> injected;
    {
      std::lock_guard lock(host.mutex);
      injected = host.error;
    }
    if (injected) {
      SetLastError(*injected);
      return 0;
    }
    path = HostExecutablePath();
  } else {
    path = ModulePath(reinterpret_cast<uintptr_t>(hModule));
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (lpFilename == nullptr || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= nSize) {
    path.copy(lpFilename, nSize - 1);
    lpFilename[nSize - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  path.copy(lpFilename, path.size());
  lpFilename[path.size()] = u'\0';
  return static_cast<DWORD>(path.size());
}

BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  if (phModule == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phModule = nullptr;
  uintptr_t base = 0;
  std::string posix_path;
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info{};
    if (lpModuleName == nullptr || dladdr(lpModuleName, &info) == 0) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    posix_path = info.dli_fname != nullptr ? info.dli_fname : "";
  } else if (lpModuleName == nullptr) {
    base = MainProgramBase();
  } else {
    std::u16string_view wanted = FileNamePart(lpModuleName);
    auto object = FindLoadedObject([wanted](const LoadedObject& o) {
      return !o.path.empty() &&
             EqualIgnoringAsciiCase(FileNamePart(platform::PosixToWindowsPath(o.path)), wanted);
    });
    if (object) base = object->base, posix_path = object->path;
  }
  if (base == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && base != MainProgramBase()) {
    // Keeps the object loaded for the rest of the process; the handle stays valid.
    dlopen(posix_path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  *phModule = reinterpret_cast<HMODULE>(base);
  return TRUE;
}

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(getpid());
}

namespace platform {

void SetHostExecutablePath(std::u16string path) {
  HostExecutable& host = Host();
  std::lock_guard lock(host.mutex);
  host.announced_path = std::move(path);
}

void SetHostExecutableError(std::optional<DWORD> error) {
  HostExecutable& host = Host();
  std::lock_guard lock(host.mutex);
  host.error = error;
}

}  // namespace platform
