// HRESULT and Win32 error codes with their Windows values, the HRESULT helpers, and the
// per-thread last-error value.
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

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHresult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005);
inline constexpr HRESULT E_HANDLE = MakeHresult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHresult(0x80010106);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHresult(0x80040201);
inline constexpr HRESULT DV_E_FORMATETC = MakeHresult(0x80040064);
inline constexpr HRESULT DV_E_TYMED = MakeHresult(0x80040069);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeHresult(0x80040003);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHresult(0x80030001);

// Web-services errors (facility 0x3D).
inline constexpr HRESULT WS_E_INVALID_FORMAT = MakeHresult(0x803D0000);
inline constexpr HRESULT WS_E_OBJECT_FAULTED = MakeHresult(0x803D0001);
inline constexpr HRESULT WS_E_NUMERIC_OVERFLOW = MakeHresult(0x803D0002);
inline constexpr HRESULT WS_E_INVALID_OPERATION = MakeHresult(0x803D0003);
inline constexpr HRESULT WS_E_OPERATION_ABORTED = MakeHresult(0x803D0004);
inline constexpr HRESULT WS_E_ENDPOINT_ACCESS_DENIED = MakeHresult(0x803D0005);
inline constexpr HRESULT WS_E_OPERATION_TIMED_OUT = MakeHresult(0x803D0006);
inline constexpr HRESULT WS_E_OPERATION_ABANDONED = MakeHresult(0x803D0007);
inline constexpr HRESULT WS_E_QUOTA_EXCEEDED = MakeHresult(0x803D0008);
inline constexpr HRESULT WS_E_NO_TRANSLATION_AVAILABLE = MakeHresult(0x803D0009);
inline constexpr HRESULT WS_E_SECURITY_VERIFICATION_FAILURE = MakeHresult(0x803D000A);
inline constexpr HRESULT WS_E_ADDRESS_IN_USE = MakeHresult(0x803D000B);
inline constexpr HRESULT WS_E_ADDRESS_NOT_AVAILABLE = MakeHresult(0x803D000C);
inline constexpr HRESULT WS_E_ENDPOINT_NOT_FOUND = MakeHresult(0x803D000D);
inline constexpr HRESULT WS_E_ENDPOINT_NOT_AVAILABLE = MakeHresult(0x803D000E);
inline constexpr HRESULT WS_E_ENDPOINT_FAILURE = MakeHresult(0x803D000F);
inline constexpr HRESULT WS_E_ENDPOINT_UNREACHABLE = MakeHresult(0x803D0010);
inline constexpr HRESULT WS_E_ENDPOINT_ACTION_NOT_SUPPORTED = MakeHresult(0x803D0011);
inline constexpr HRESULT WS_E_ENDPOINT_TOO_BUSY = MakeHresult(0x803D0012);
inline constexpr HRESULT WS_E_ENDPOINT_FAULT_RECEIVED = MakeHresult(0x803D0013);
inline constexpr HRESULT WS_E_ENDPOINT_DISCONNECTED = MakeHresult(0x803D0014);
inline constexpr HRESULT WS_E_PROXY_FAILURE = MakeHresult(0x803D0015);
inline constexpr HRESULT WS_E_NOT_SUPPORTED = MakeHresult(0x803D0017);
inline constexpr HRESULT WS_E_INVALID_ENDPOINT_URL = MakeHresult(0x803D0020);
inline constexpr HRESULT WS_E_OTHER = MakeHresult(0x803D0021);
inline constexpr HRESULT WS_E_SECURITY_SYSTEM_FAILURE = MakeHresult(0x803D0023);

// Win32 error codes.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_BADDB = 1009;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_CANCELLED = 1223;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;
inline constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;

// The calling thread's last error, as GetLastError and SetLastError keep it.
DWORD GetLastError();
void SetLastError(DWORD error);
