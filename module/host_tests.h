// Where the module runs. The same module is loaded by the file manager, by applications that
// show the Open and Save dialogs, by the system's file-picker host and by the test shell
// emulator; a few decisions depend on which.
#pragma once

#include <string>

#include "platform/types.h"

namespace RuvuvOdorazazavOD {

// The host executable's name from its last backslash on (included), upper-cased, e.g.
// "\EXPLORER.EXE". On failure `name` is untouched and the answer is
// HRESULT_FROM_WIN32(GetLastError()) when the path cannot be read (S_OK with an empty name
// when no error code was set), E_UNEXPECTED when it does not fit 260 characters, E_FAIL when
// it holds no backslash.
HRESULT GetHostExecutableName(std::u16string& name);

// Whether the host is an application, that is neither the file manager ("\EXPLORER.EXE") nor
// the test shell emulator ("\TARN.TESTING.SHELLEMULATOR.EXE"). The host's name is read once
// per process and kept; a failed read is not kept and is tried again on the next call, and
// its HRESULT is the answer (E_FAIL for an empty name) with `application_host` untouched.
// Thread-safe.
HRESULT IsApplicationHost(bool& application_host);
// The same, with any failure taken as false.
bool IsApplicationHost();

// Whether the host is PickerHost.exe inside the system folder (either letter case). On
// failure of reading the host's path or the system folder, that HRESULT is the answer and
// `picker_host` is untouched.
HRESULT IsPickerHost(bool& picker_host);

// This module's file name without its directory and extension (for the namespace module,
// the text of its GUID); empty when the name cannot be read or has no directory part.
std::u16string GetOwnModuleName();

namespace testing {

// Forgets the kept host name, so a test can change hosts. Not for concurrent use.
void ResetHostNameCache();

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
