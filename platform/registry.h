// The registry: string and number values under keys, kept in `.reg` text files in the format
// Windows' registry editor exports, so a person can read and edit them:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Venmark\Tarn]
//   "ShellServiceEndpoint"="net.tcp://localhost:51001/path"
//   "Count"=dword:0000001a
//   @="the key's default value"
//
// Strings escape "\\" and "\""; other types are written as hex(N): bytes. Files are UTF-8
// (a UTF-16 file with its byte-order mark, as the editor writes, is read too).
//
// HKEY_CURRENT_USER lives in $TARN_REGISTRY_USER, else $XDG_CONFIG_HOME/tarn/registry.reg, else
// ~/.config/tarn/registry.reg. HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT live in
// $TARN_REGISTRY_MACHINE, else, for a program installed in <prefix>/bin, the install's own
// <prefix>/etc/tarn/registry.reg when that folder exists, else /etc/tarn/registry.reg. Every
// call reads the file again, so a change by another process is seen at once; writes replace the
// file atomically under a lock. Reads of HKEY_CLASSES_ROOT find the current user's classes,
// HKEY_CURRENT_USER\Software\Classes, before the machine's; its writes go to the machine's.
// Key and value names compare case-insensitively. A file that does not parse counts as absent
// for reads (one line goes to the debug output) and is never overwritten: writes to it fail
// with ERROR_BADDB. A file that exists but cannot be read is not overwritten either: its reads
// fail with ERROR_REGISTRY_IO_FAILED and its writes with ERROR_ACCESS_DENIED.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using LSTATUS = LONG;
using LPDWORD = DWORD*;

// The predefined keys, with their Windows values. Only these are valid handles here.
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 1));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 2));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD RRF_RT_REG_NONE = 0x1;
inline constexpr DWORD RRF_RT_REG_SZ = 0x2;
inline constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x4;
inline constexpr DWORD RRF_RT_REG_BINARY = 0x8;
inline constexpr DWORD RRF_RT_REG_DWORD = 0x10;
inline constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x20;
inline constexpr DWORD RRF_RT_REG_QWORD = 0x40;
inline constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
inline constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;
inline constexpr DWORD RRF_RT_ANY = 0xFFFF;
inline constexpr DWORD RRF_NOEXPAND = 0x10000000;
inline constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

// Reads value lpValue (null or empty: the key's default value) of key lpSubKey (null or empty:
// hkey itself). dwFlags must allow the value's type with its RRF_RT_ bits, else
// ERROR_UNSUPPORTED_TYPE; a REG_EXPAND_SZ counts as REG_SZ and has its %VARIABLES% expanded
// unless RRF_NOEXPAND is given. Strings always arrive terminated. *pcbData is the buffer's size
// in bytes on entry and the data's on return; a buffer too small gives ERROR_MORE_DATA with the
// size needed, and a null pvData answers just the size. A missing key or value gives
// ERROR_FILE_NOT_FOUND, a handle other than the predefined keys ERROR_INVALID_HANDLE; no type
// allowed, pvData without pcbData, or RRF_RT_REG_EXPAND_SZ asked for without RRF_NOEXPAND give
// ERROR_INVALID_PARAMETER. With RRF_ZEROONFAILURE the buffer
// is zeroed on failure. pdwType, unless null, receives the type whenever the value was found.
LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                     LPVOID pvData, LPDWORD pcbData);

// Stores a value, creating the key and its parents. REG_SZ data is cbData bytes of UTF-16 with
// its terminator. ERROR_INVALID_PARAMETER for a key or value name with a line break, which the
// file cannot carry; ERROR_BADDB when the file does not parse, ERROR_ACCESS_DENIED when it
// cannot be written.
LSTATUS RegSetKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName, DWORD dwType,
                        LPCVOID lpData, DWORD cbData);

// Removes a value; ERROR_FILE_NOT_FOUND when there is none.
LSTATUS RegDeleteKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName);

// Removes a key with its values and every key below it; ERROR_FILE_NOT_FOUND when there is no
// such key. An empty or null lpSubKey removes everything below hKey.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

namespace platform {

// The file that holds a predefined key's values, and what chose it: the environment variable
// that names it, "the install's own" or "the default". Empty for other handles.
struct RegistryFile {
  std::string path;  // POSIX
  std::string origin;
};
RegistryFile LocateRegistryFile(HKEY key);
std::string RegistryFilePath(HKEY key);  // LocateRegistryFile(key).path

// A string value that this process reads in place of the file's, as a host's setting for one
// run: RegGetValueW answers it as REG_SZ under `root`\`sub_key`, whatever the file holds.
// Writes still go to the file; other processes never see it.
void SetProcessRegistryValue(HKEY root, std::u16string_view sub_key, std::u16string_view name,
                             std::u16string value);

}  // namespace platform
