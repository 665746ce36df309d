#include "emulator/host_identity.h"

#include "platform/known_folder.h"
#include "platform/module.h"

namespace emulator {
namespace {

// Everything before the last backslash; the text itself when it has none.
std::u16string_view Directory(std::u16string_view path) {
  size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? path : path.substr(0, slash);
}

std::u16string Join(std::u16string_view directory, std::u16string_view file) {
  std::u16string path(directory);
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  return path + std::u16string(file);
}

// The emulator's real executable: what the platform answers before any announcement.
std::u16string OwnExecutablePath() {
  platform::SetHostExecutablePath({});
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return length == 0 || length == MAX_PATH ? std::u16string() : std::u16string(path, length);
}

}  // namespace

std::u16string HostExecutablePath(HostKind host, std::u16string_view own_path,
                                  std::u16string_view system_folder) {
  switch (host) {
    case HostKind::kShellEmulator:
      return Join(Directory(own_path), u"Tarn.Testing.ShellEmulator.exe");
    case HostKind::kExplorer:
      return Join(Directory(system_folder), u"explorer.exe");
    case HostKind::kApplication:
      return Join(system_folder, u"notepad.exe");
    case HostKind::kPicker:
      return Join(system_folder, u"PickerHost.exe");
  }
  return {};
}

void AnnounceHost(HostKind host) {
  platform::SetHostExecutablePath(
      HostExecutablePath(host, OwnExecutablePath(), platform::SystemFolder()));
}

}  // namespace emulator
