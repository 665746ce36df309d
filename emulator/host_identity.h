// Which program the emulator says it is. The module decides a few things by the name of its
// host executable (file-system attributes in applications' dialogs, nothing at all in the
// picker host), so the emulator can stand in for each host it knows.
#pragma once

#include <string>

#include "emulator/command_line.h"

namespace emulator {

// The Windows path announced for `host`:
//   kShellEmulator  <own directory>\Tarn.Testing.ShellEmulator.exe
//   kExplorer       the parent of the system folder, \explorer.exe (the Windows folder)
//   kApplication    <system folder>\notepad.exe
//   kPicker         <system folder>\PickerHost.exe
// `own_path` is the emulator's real executable and `system_folder` the platform's system
// folder, both in Windows form.
std::u16string HostExecutablePath(HostKind host, std::u16string_view own_path,
                                  std::u16string_view system_folder);

// Announces HostExecutablePath for `host` through the platform, so that every module asking
// for its host executable from then on sees that program.
void AnnounceHost(HostKind host);

}  // namespace emulator
