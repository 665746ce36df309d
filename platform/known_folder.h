// Known folders: the few standard folders the system asks the shell for.
#pragma once

#include <string>

#include "platform/guid.h"
#include "platform/types.h"

using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;

// {1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}
inline constexpr KNOWNFOLDERID FOLDERID_System{
    0x1AC14E77, 0x02E7, 0x4E5D, {0xB7, 0x44, 0x2E, 0xB1, 0xAE, 0x51, 0x98, 0xB7}};

// Answers the folder's Windows path, without a trailing backslash, in *ppszPath; the caller
// frees it with CoTaskMemFree. Flags and token are ignored. A folder this platform does not
// know answers E_INVALIDARG, running out of memory E_OUTOFMEMORY; *ppszPath is null on every
// failure. A null ppszPath answers E_INVALIDARG.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, PWSTR* ppszPath);

namespace platform {

// The system folder is a setting of the platform: the path given here, else the environment
// variable TARN_SYSTEM_FOLDER (a POSIX directory or a Windows path), else the Windows form of
// /usr/lib/tarn/system (where programs of the platform itself, such as the picker host, live).
// An empty path returns to the environment or the default.
void SetSystemFolder(std::u16string windows_path);
std::u16string SystemFolder();

}  // namespace platform
