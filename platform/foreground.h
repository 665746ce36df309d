// Foreground permission. There is no window manager to ask, so each grant is recorded and
// tests read the record back.
#pragma once

#include <vector>

#include "platform/types.h"

// Any process may set the foreground window.
inline constexpr DWORD ASFW_ANY = static_cast<DWORD>(-1);

// Records the grant for dwProcessId (ASFW_ANY for every process) and answers TRUE.
BOOL AllowSetForegroundWindow(DWORD dwProcessId);

namespace platform {

// Every grant since the start or the last reset, oldest first. Thread-safe.
std::vector<DWORD> ForegroundGrants();
void ResetForegroundGrants();

}  // namespace platform
