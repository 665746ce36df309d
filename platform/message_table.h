// The system message table: FormatMessageW for the system's own texts of HRESULTs and Win32
// error codes, in US English (the only language this platform carries), each ending in CR LF as
// Windows stores them; and the two forms every program prints a failure in, its symbolic name
// and its text. The codes and texts are the rows of error_codes.inc; for a code without a text
// there FormatMessageW fails with ERROR_MR_MID_NOT_FOUND, as Windows does for a code it has no
// text for.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/types.h"

using HLOCAL = void*;

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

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

namespace platform {

// The symbolic name of `hr`: "E_INVALIDARG"; a FACILITY_WIN32 HRESULT without a name of its own
// goes by its Win32 code's, "ERROR_FILE_NOT_FOUND" for 0x80070002. Empty for a code the
// platform does not name.
std::string_view FailureName(HRESULT hr);

// The text a failure reports for `hr`: the system message table's text in the user's default
// language, inserts ignored, with its final line feed (and a carriage return just before it)
// removed when the text has at least two characters. Without a system text: "IDispatch error
// #<n>" with n = hr - 0x80040200 for 0x80040201 to 0x8004FFFF, else "Unknown error 0x<HR>"
// (upper-case hexadecimal, no leading zeros), at most 31 characters.
std::u16string FailureText(HRESULT hr);

}  // namespace platform
