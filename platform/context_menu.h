// IContextMenu: the context menu of a selection or of a folder's background, asked of the
// folder through GetUIObjectOf or CreateViewObject. Its real IID, Windows' method order, and the
// records and flags the shell passes.
//
// The shell hands QueryContextMenu a menu and the range of command ids it reserved; the object
// adds its entries with ids from idCmdFirst on and answers how many ids it used. A chosen entry
// comes back to InvokeCommand as its offset from idCmdFirst, or by verb.
#pragma once

#include <cstdint>

#include "platform/com.h"
#include "platform/menu.h"
#include "platform/types.h"

// QueryContextMenu's uFlags.
inline constexpr UINT CMF_NORMAL = 0x00000000;
inline constexpr UINT CMF_DEFAULTONLY = 0x00000001;
inline constexpr UINT CMF_VERBSONLY = 0x00000002;
inline constexpr UINT CMF_EXPLORE = 0x00000004;
inline constexpr UINT CMF_NOVERBS = 0x00000008;
inline constexpr UINT CMF_CANRENAME = 0x00000010;
inline constexpr UINT CMF_NODEFAULT = 0x00000020;
inline constexpr UINT CMF_ITEMMENU = 0x00000080;
inline constexpr UINT CMF_EXTENDEDVERBS = 0x00000100;

// GetCommandString's uType. The W forms write UTF-16 into pszName.
inline constexpr UINT GCS_VERBA = 0x00000000;
inline constexpr UINT GCS_HELPTEXTA = 0x00000001;
inline constexpr UINT GCS_VALIDATEA = 0x00000002;
inline constexpr UINT GCS_UNICODE = 0x00000004;
inline constexpr UINT GCS_VERBW = 0x00000004;
inline constexpr UINT GCS_HELPTEXTW = 0x00000005;
inline constexpr UINT GCS_VALIDATEW = 0x00000006;

// CMINVOKECOMMANDINFO::fMask
inline constexpr DWORD CMIC_MASK_UNICODE = 0x00004000;

// ShowWindow commands the shell passes as nShow.
inline constexpr int SW_SHOWNORMAL = 1;

// lpVerb is either an ANSI verb or, when its value fits in 16 bits, the offset of the chosen
// command id from idCmdFirst.
struct CMINVOKECOMMANDINFO {
  DWORD cbSize;  // sizeof(CMINVOKECOMMANDINFO) or sizeof(CMINVOKECOMMANDINFOEX)
  DWORD fMask;
  HWND hwnd;  // the owner window
  const char* lpVerb;
  const char* lpParameters;
  const char* lpDirectory;
  int nShow;
  DWORD dwHotKey;
  HANDLE hIcon;
};

// With CMIC_MASK_UNICODE, lpVerbW takes the place of lpVerb for a verb given as text.
struct CMINVOKECOMMANDINFOEX {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  const char* lpVerb;
  const char* lpParameters;
  const char* lpDirectory;
  int nShow;
  DWORD dwHotKey;
  HANDLE hIcon;
  const char* lpTitle;
  LPCWSTR lpVerbW;
  LPCWSTR lpParametersW;
  LPCWSTR lpDirectoryW;
  LPCWSTR lpTitleW;
  POINT ptInvoke;
};

// Whether a verb pointer carries a command offset rather than text.
inline bool IS_INTRESOURCE(const void* value) {
  return (reinterpret_cast<std::uintptr_t>(value) >> 16) == 0;
}
inline const char* MAKEINTRESOURCEA(WORD id) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}

// {000214E4-0000-0000-C000-000000000046}
inline constexpr IID IID_IContextMenu{
    0x000214E4, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IContextMenu : IUnknown {
  static constexpr const IID& kIid = IID_IContextMenu;

  // Adds the entries to hmenu from position indexMenu, with command ids within
  // [idCmdFirst, idCmdLast]. Answers a success code whose code part is the number of ids
  // used (the largest offset used + 1).
  virtual HRESULT QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                   UINT uFlags) = 0;
  // Carries out the chosen entry; pici points to a CMINVOKECOMMANDINFO or
  // CMINVOKECOMMANDINFOEX as its cbSize says.
  virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* pici) = 0;
  // The verb or help text of the entry at offset idCmd, at most cchMax characters with the
  // terminator; GCS_VALIDATE answers S_OK for an entry that exists, S_FALSE otherwise.
  virtual HRESULT GetCommandString(UINT_PTR idCmd, UINT uType, UINT* pReserved, char* pszName,
                                   UINT cchMax) = 0;
};
