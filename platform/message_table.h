// The system message table: FormatMessageW for the system's own texts of HRESULTs and Win32
// error codes, in US English (the only language this platform carries), each ending in CR LF as
// Windows stores them. Only the codes this system can meet are in the table; for any other the
// call fails with ERROR_MR_MID_NOT_FOUND, as Windows does for a code it has no text for.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

using HLOCAL = void*;

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

// LMEM_FIXED memory; LocalFree answers null on success.
inline constexpr UINT LMEM_FIXED = 0x0000;
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalFree(HLOCAL hMem);

// With FORMAT_MESSAGE_FROM_SYSTEM: the text of dwMessageId (an HRESULT, or a Win32 code, which
// stands for its FACILITY_WIN32 HRESULT) for dwLanguageId 0 (the user's default) or US English
// (0x409). Inserts are never expanded (FORMAT_MESSAGE_IGNORE_INSERTS is implied; Arguments is
// ignored). With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is taken as an LPWSTR* and receives a
// LocalAlloc'd text the caller frees with LocalFree; otherwise the text and its terminator are
// copied into the nSize characters at lpBuffer. Answers the characters written without the
// terminator, or 0 with the reason in GetLastError (ERROR_MR_MID_NOT_FOUND,
// ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER for another source or language).
DWORD FormatMessageW(DWORD dwFlags, const void* lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPWSTR lpBuffer, DWORD nSize, void* Arguments);
