// Codes a host meets while it finds and loads a module, which the platform does not name.
#pragma once

#include "platform/types.h"

namespace emulator {

inline constexpr HRESULT kClassNotRegistered =
    static_cast<HRESULT>(0x80040154);             // REGDB_E_CLASSNOTREG
inline constexpr DWORD kErrorProcNotFound = 127;  // ERROR_PROC_NOT_FOUND
inline constexpr DWORD kErrorBadExeFormat = 193;  // ERROR_BAD_EXE_FORMAT

}  // namespace emulator
