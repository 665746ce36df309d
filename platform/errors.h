// HRESULT and Win32 error codes with their Windows values (the rows of error_codes.inc), the
// HRESULT helpers, and the per-thread last-error value.
#pragma once

#include "platform/types.h"

constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}

// A Win32 error code as an HRESULT of FACILITY_WIN32; 0 and values already negative pass.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                          : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}

constexpr HRESULT MakeHresult(DWORD value) {
  return static_cast<HRESULT>(value);
}

// Every code the platform names, declared from its row of the table of codes.
#define TARN_WIN32_ERROR(name, value, text) inline constexpr DWORD name = value;
#define TARN_HRESULT(name, value, text) inline constexpr HRESULT name = MakeHresult(value);
#define TARN_WIN32_HRESULT(name, error) inline constexpr HRESULT name = HRESULT_FROM_WIN32(error);
#include "platform/error_codes.inc"
#undef TARN_WIN32_ERROR
#undef TARN_HRESULT
#undef TARN_WIN32_HRESULT

// The calling thread's last error, as GetLastError and SetLastError keep it.
DWORD GetLastError();
void SetLastError(DWORD error);
