// Module and process identity: which executable hosts the process and which shared object a
// piece of code belongs to, in Windows path form.
#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// Writes the module's Windows path into `lpFilename` and answers its length without the
// terminator. A null module is the host executable (see platform::SetHostExecutablePath). When
// the path does not fit, the first nSize - 1 characters are written and terminated, the answer
// is nSize and the last error ERROR_INSUFFICIENT_BUFFER. Answers 0 with the last error set on
// failure (ERROR_MOD_NOT_FOUND for a handle that names no loaded module).
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// Finds a loaded module: with GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the one holding the address
// `lpModuleName`, otherwise the one whose file name is `lpModuleName` (either letter case), and
// null for the host executable. References are not counted: unless UNCHANGED_REFCOUNT is given
// the module is pinned (it stays loaded), which is all a counted reference could promise
// without FreeLibrary. On failure *phModule is null, the answer FALSE and the last error set.
BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);

DWORD GetCurrentProcessId();

namespace platform {

// Announces the host executable's Windows path, as a host that stands in for another program
// does at start-up (the loader's knowledge of the executable). An empty path withdraws the
// announcement: the host is then the Windows form of /proc/self/exe.
void SetHostExecutablePath(std::u16string path);

// Test hook: while set, GetModuleFileNameW(NULL, ...) answers 0 with this last error, as when
// the path cannot be read. nullopt clears it.
void SetHostExecutableError(std::optional<DWORD> error);

}  // namespace platform
