// Where the registry says a namespace lives, as the shell reads it:
//
//   HKCU or HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Desktop\NameSpace\{CLSID}
//       @ = the namespace's name: a junction that puts the namespace on the desktop
//   HKCR\CLSID\{CLSID}\InprocServer32 (for one user: HKCU\Software\Classes\CLSID\...)
//       @ = the module's path in Windows form; "ThreadingModel" = "Apartment"
//
// The install step writes these entries; the emulator reads them to find the module to load.
#pragma once

#include <string>

#include "emulator/namespace_session.h"
#include "platform/errors.h"
#include "platform/guid.h"
#include "platform/registry.h"

namespace emulator {

// The two keys, below their roots.
std::u16string JunctionKey(const GUID& clsid);
std::u16string InprocServerKey(const GUID& clsid);

// The module file that serves a namespace.
struct NamespaceModule {
  std::u16string windows_path;  // as registered
  std::string posix_path;       // where it is on this machine
};

// Finds the module of the namespace `clsid` (`module` cleared on entry). Fails with
// REGDB_E_CLASSNOTREG when there is no junction under HKCU or HKLM or no InprocServer32 entry,
// and with HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when the registered file is not on this
// machine; the line says which.
Failure FindNamespaceModule(const GUID& clsid, NamespaceModule& module);

// Where a user's classes live under HKEY_CURRENT_USER; HKEY_CLASSES_ROOT shows them first.
inline constexpr char16_t kUserClassesKey[] = u"Software\\Classes\\";

// Writes both entries, for every user (`root` HKEY_LOCAL_MACHINE: the junction there and the
// COM registration of `module_path`, in Windows form, in HKEY_CLASSES_ROOT, both in the machine
// registry file) or for the current user (HKEY_CURRENT_USER: the junction there and the COM
// registration under its Software\Classes, both in the user's file). `name` is the junction's
// and the class's default value. Answers the first failing LSTATUS.
LSTATUS RegisterNamespace(const GUID& clsid, std::u16string_view name,
                          std::u16string_view module_path, HKEY root);

}  // namespace emulator
