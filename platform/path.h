// Windows paths: the shell's path functions, and the paths' place in the POSIX file system.
//
// The path functions work on Windows paths as text; only GetFileAttributesW and
// GetFullPathNameW (for the working directory) look at the file system.
//
// Paths inside the system are Windows paths with backslashes. Drive Z: is the POSIX root, so
// "Z:\srv\ws\a.txt" is "/srv/ws/a.txt"; a rooted path without a drive ("\srv") is on Z: too.
// Other drives and UNC paths have no POSIX place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_attributes.h"
#include "platform/types.h"

// Joins pszDir and pszFile with one backslash and canonicalises the result ("." segments
// dropped, ".." removing the segment before it, never climbing above the root) into pszDest,
// a buffer of MAX_PATH characters which may be either input. A pszFile with a drive or a UNC
// prefix stands alone; one rooted with "\" keeps only pszDir's drive. Either input may be null
// or empty. Answers pszDest, or null with pszDest empty when both inputs are null or the result
// would not fit MAX_PATH with its terminator.
LPWSTR PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile);

// Appends pszMore to pszPath (a MAX_PATH buffer) as PathCombineW does, after dropping
// pszMore's leading backslashes. FALSE, and pszPath untouched, when the result would not fit.
BOOL PathAppendW(LPWSTR pszPath, LPCWSTR pszMore);

// The file name: the text after the last separator ("\", "/" or the drive's ":") that is not
// the path's final character, so "a\dir\" gives "dir\". The path itself when there is none;
// null for null.
LPWSTR PathFindFileNameW(LPCWSTR pszPath);

// The extension's dot in the file name, or the terminator when there is none (a dot before a
// later space or separator starts no extension); null for null.
LPWSTR PathFindExtensionW(LPCWSTR pszPath);

// Cuts the extension (with its dot) off in place; null is ignored.
void PathRemoveExtensionW(LPWSTR pszPath);

// FALSE for a path that starts with a backslash or a drive ("X:"); TRUE otherwise, for null too.
BOOL PathIsRelativeW(LPCWSTR pszPath);

// The absolute, canonical form of lpFileName against the working directory (in Windows form)
// into lpBuffer; *lpFilePart, unless null, points at its file name (null when it ends in a
// separator). Answers the length without terminator, or when nBufferLength is too small the
// size needed with it. 0 with ERROR_INVALID_PARAMETER for a null or empty name,
// ERROR_FILENAME_EXCED_RANGE beyond 32767 characters.
DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                       LPWSTR* lpFilePart);

// The temporary folder ($TMPDIR, else /tmp) in Windows form with a trailing backslash. Answers
// the length without terminator, or when nBufferLength is too small the size needed with it.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);

// FILE_ATTRIBUTE_DIRECTORY for a directory, FILE_ATTRIBUTE_ARCHIVE for any other file, plus
// READONLY when the owner may not write, HIDDEN for a name starting with ".", REPARSE_POINT for
// a symbolic link (described by its target; a folder when it leads nowhere, as a mount point
// whose target is missing). INVALID_FILE_ATTRIBUTES with the last error
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED when the file cannot be
// examined, also for a path without POSIX form.
DWORD GetFileAttributesW(LPCWSTR lpFileName);

namespace platform {

// The POSIX form (UTF-8) of a Windows path: "Z:\a\b" and "\a\b" give "/a/b", "Z:" and "Z:\"
// give "/", a relative "a\b" gives "a/b" (relative to the working directory). Either slash
// separates. nullopt for other drives, drive-relative forms ("Z:a"), UNC and device paths.
std::optional<std::string> WindowsToPosixPath(std::u16string_view path);

// The Windows form of a POSIX path: "/a/b" gives "Z:\a\b", "/" gives "Z:\", a relative "a/b"
// gives "a\b". Bytes that are not UTF-8 become U+FFFD.
std::u16string PosixToWindowsPath(std::string_view path);

}  // namespace platform
