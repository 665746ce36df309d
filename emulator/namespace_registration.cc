/*
 * Ties a namespace's CLSID to a module file through the registry. FindNamespaceModule goes from
 * the junction to the InprocServer32 path and on to a regular file on this machine, stopping at
 * the first step that fails. RegisterNamespace writes the same entries, with keys from the same
 * two builders, so that what one writes the other finds. Lookups report an unreadable registry
 * through a flag, apart from a value that is merely absent.
 */
#include "emulator/namespace_registration.h"

#include <sys/stat.h>

#include "platform/errors.h"
#include "platform/path.h"
#include "platform/text.h"

namespace emulator {
namespace {

constexpr char16_t kDesktopNamespaces[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace\\";

// The default value of `key` under `root` when it is a string; else none, and *unreadable is
// set when the registry's file could not be read.
std::optional<std::u16string> DefaultString(HKEY root, const std::u16string& key,
                                            bool* unreadable) {
  // The first call only asks for the size in bytes; the second fills a buffer of that size.
  DWORD size = 0;
  LSTATUS status = RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size);
  std::u16string text(size / sizeof(WCHAR), u'\0');
  if (status == ERROR_SUCCESS)
    status = RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text.data(), &size);
  // The flag is raised here and not lowered, so one variable can gather several lookups.
  if (status != ERROR_SUCCESS) {
    *unreadable = *unreadable || status == ERROR_REGISTRY_IO_FAILED;
    return std::nullopt;
  }
  // The size counts bytes and the terminator: "Tarn" comes back as 10 bytes, which is 5 units, and
  // the loop trims them to 4.
  text.resize(size / sizeof(WCHAR));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

LSTATUS SetString(HKEY root, const std::u16string& key, LPCWSTR name, std::u16string_view value) {
  // A string_view need not end in a null, which a REG_SZ value is stored with, so the text is
  // copied first.
  std::u16string terminated(value);
  return RegSetKeyValueW(root, key.c_str(), name, REG_SZ, terminated.c_str(),
                         static_cast<DWORD>((terminated.size() + 1) * sizeof(WCHAR)));
}

}  // namespace

std::u16string JunctionKey(const GUID& clsid) {
  return kDesktopNamespaces + platform::GuidToString(clsid);
}

std::u16string InprocServerKey(const GUID& clsid) {
  return u"CLSID\\" + platform::GuidToString(clsid) + u"\\InprocServer32";
}

Failure FindNamespaceModule(const GUID& clsid, NamespaceModule& module) {
  module = {};
  std::u16string clsid_text = platform::GuidToString(clsid);
  std::u16string junction = JunctionKey(clsid);
  // A registration the registry could not read is not taken for a missing one.
  bool unreadable = false;
  const auto unread = [&] {
    return Failure(HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED),
                   u"the registration of namespace " + clsid_text + u" could not be read");
  };
  // A junction under either root is enough; the flag matters only when neither lookup finds one.
  if (!DefaultString(HKEY_CURRENT_USER, junction, &unreadable) &&
      !DefaultString(HKEY_LOCAL_MACHINE, junction, &unreadable)) {
    if (unreadable) return unread();
    return Failure(REGDB_E_CLASSNOTREG, u"namespace " + clsid_text +
                                            u" is not registered: no HKCU or HKLM\\" + junction);
  }
  // Cleared so that a failed read of the user's junction does not spoil the class lookup when the
  // machine's junction was found.
  unreadable = false;
  auto path = DefaultString(HKEY_CLASSES_ROOT, InprocServerKey(clsid), &unreadable);
  if (unreadable) return unread();
  if (!path || path->empty())
    return Failure(
        REGDB_E_CLASSNOTREG,
        u"namespace " + clsid_text + u" names no module: no HKCR\\" + InprocServerKey(clsid));
  auto posix_path = platform::WindowsToPosixPath(*path);
  struct stat file;
  // The conversion is tested before its result is used; a folder at that path counts as not found.
  if (!posix_path || stat(posix_path->c_str(), &file) != 0 || !S_ISREG(file.st_mode))
    return Failure(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
                   u"module " + *path + u" of namespace " + clsid_text + u" not found");
  module.windows_path = std::move(*path);
  module.posix_path = std::move(*posix_path);
  return {};
}

LSTATUS RegisterNamespace(const GUID& clsid, std::u16string_view name,
                          std::u16string_view module_path, HKEY root) {
  // A user's classes live in the user's own file, which HKEY_CLASSES_ROOT shows first.
  const HKEY classes = root == HKEY_CURRENT_USER ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
  const std::u16string classes_key = root == HKEY_CURRENT_USER ? kUserClassesKey : u"";
  const std::u16string server = classes_key + InprocServerKey(clsid);
  // Cutting at the last backslash turns CLSID\{...}\InprocServer32 into CLSID\{...}, the class's
  // own key.
  const std::u16string class_key = server.substr(0, server.rfind(u'\\'));
  LSTATUS failure = SetString(classes, class_key, nullptr, name);
  if (failure == ERROR_SUCCESS) failure = SetString(classes, server, nullptr, module_path);
  if (failure == ERROR_SUCCESS)
    failure = SetString(classes, server, u"ThreadingModel", u"Apartment");
  // The junction comes last, so a failure before it adds no junction to a class that is only
  // partly written. Values already written stay.
  if (failure == ERROR_SUCCESS) failure = SetString(root, JunctionKey(clsid), nullptr, name);
  return failure;
}

}  // namespace emulator
