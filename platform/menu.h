// Menus: popup menus behind HMENU handles, with the Win32 calls that build them and read them
// back. Nothing is drawn; the host reads a menu entry by entry to show it and picks an entry's
// command id as a click would.
//
// A menu is a list of entries. An entry has a type (MFT_ bits: string, separator, bar break,
// radio mark), a state (MFS_ bits: disabled, checked, default), a command id, an optional popup
// submenu that it owns, the bitmaps shown beside it, a caller's value (dwItemData) and its text.
// Menus do not own bitmaps: whoever sets a bitmap releases it once no menu shows it.
//
// "By command" finds the first entry with the id in the menu itself, then in its submenus,
// breadth first. Submenus may nest to any depth; no call recurses. A menu never becomes a
// submenu of itself or of a menu below it. Every call may come from any thread.
#pragma once

#include "platform/types.h"
#include "platform/window.h"

// AppendMenuW, RemoveMenu, GetMenuStringW and SetMenuItemBitmaps flags.
inline constexpr UINT MF_BYCOMMAND = 0x00000000;
inline constexpr UINT MF_STRING = 0x00000000;
inline constexpr UINT MF_GRAYED = 0x00000001;
inline constexpr UINT MF_DISABLED = 0x00000002;
inline constexpr UINT MF_CHECKED = 0x00000008;
inline constexpr UINT MF_POPUP = 0x00000010;
inline constexpr UINT MF_MENUBARBREAK = 0x00000020;
inline constexpr UINT MF_MENUBREAK = 0x00000040;
inline constexpr UINT MF_BYPOSITION = 0x00000400;
inline constexpr UINT MF_SEPARATOR = 0x00000800;
inline constexpr UINT MF_DEFAULT = 0x00001000;

// MENUITEMINFOW::fType
inline constexpr UINT MFT_STRING = 0x00000000;
inline constexpr UINT MFT_BITMAP = 0x00000004;
inline constexpr UINT MFT_MENUBARBREAK = 0x00000020;
inline constexpr UINT MFT_MENUBREAK = 0x00000040;
inline constexpr UINT MFT_OWNERDRAW = 0x00000100;
inline constexpr UINT MFT_RADIOCHECK = 0x00000200;
inline constexpr UINT MFT_SEPARATOR = 0x00000800;
inline constexpr UINT MFT_RIGHTORDER = 0x00002000;
inline constexpr UINT MFT_RIGHTJUSTIFY = 0x00004000;

// MENUITEMINFOW::fState
inline constexpr UINT MFS_ENABLED = 0x00000000;
inline constexpr UINT MFS_UNCHECKED = 0x00000000;
inline constexpr UINT MFS_GRAYED = 0x00000003;
inline constexpr UINT MFS_DISABLED = MFS_GRAYED;
inline constexpr UINT MFS_CHECKED = 0x00000008;
inline constexpr UINT MFS_HILITE = 0x00000080;
inline constexpr UINT MFS_DEFAULT = 0x00001000;

// MENUITEMINFOW::fMask: the members a call reads or writes.
inline constexpr UINT MIIM_STATE = 0x00000001;
inline constexpr UINT MIIM_ID = 0x00000002;
inline constexpr UINT MIIM_SUBMENU = 0x00000004;
inline constexpr UINT MIIM_CHECKMARKS = 0x00000008;
inline constexpr UINT MIIM_TYPE = 0x00000010;  // fType and, for a string entry, the text
inline constexpr UINT MIIM_DATA = 0x00000020;
inline constexpr UINT MIIM_STRING = 0x00000040;
inline constexpr UINT MIIM_BITMAP = 0x00000080;
inline constexpr UINT MIIM_FTYPE = 0x00000100;

// One entry, as Get/SetMenuItemInfoW read and write it. cbSize is sizeof(MENUITEMINFOW), or
// the size of the older record that ends before hbmpItem.
struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;    // shown when checked; null: the check mark
  HBITMAP hbmpUnchecked;  // shown when not checked; null: nothing
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;  // the text; a buffer of cch characters when reading
  UINT cch;
  HBITMAP hbmpItem;
};
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;

// A new empty menu. Null with ERROR_NOT_ENOUGH_MEMORY.
HMENU CreatePopupMenu();
// Destroys the menu and every submenu its entries hold. FALSE with ERROR_INVALID_MENU_HANDLE.
BOOL DestroyMenu(HMENU hMenu);
BOOL IsMenu(HMENU hMenu);

// Appends an entry. uFlags: MF_STRING (lpNewItem is its text, copied) or MF_SEPARATOR, with
// MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_DEFAULT, MF_MENUBARBREAK, MF_MENUBREAK; with MF_POPUP
// uIDNewItem is the HMENU the entry takes as its submenu, else its command id. FALSE with
// ERROR_INVALID_MENU_HANDLE, or ERROR_INVALID_PARAMETER for a popup that is no menu or would
// hold `hMenu` itself.
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);

// Removes the entry (MF_BYPOSITION or MF_BYCOMMAND) without destroying its submenu, which the
// caller then owns. FALSE with ERROR_INVALID_MENU_HANDLE or ERROR_MENU_ITEM_NOT_FOUND.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);

// The entry's members that lpmii->fMask names. With MIIM_STRING (or MIIM_TYPE on a string
// entry) and a null dwTypeData, cch receives the text's length; with a buffer, at most cch - 1
// characters and a terminator are copied and cch receives the count copied. FALSE with
// ERROR_INVALID_MENU_HANDLE, ERROR_MENU_ITEM_NOT_FOUND or ERROR_INVALID_PARAMETER (bad cbSize).
BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii);
// Changes the members that lpmii->fMask names. A submenu set here belongs to the entry; the
// one it replaces is not destroyed. Errors as GetMenuItemInfoW, and ERROR_INVALID_PARAMETER
// for a submenu that is no menu or would hold `hmenu` itself.
BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmii);

// The bitmaps shown beside the entry when it is not checked and when it is (null: the
// default mark). Errors as GetMenuItemInfoW.
BOOL SetMenuItemBitmaps(HMENU hMenu, UINT uPosition, UINT uFlags, HBITMAP hBitmapUnchecked,
                        HBITMAP hBitmapChecked);

// The submenu of the entry at nPos; null for none or for no menu.
HMENU GetSubMenu(HMENU hMenu, int nPos);
// The number of entries; -1 with ERROR_INVALID_MENU_HANDLE.
int GetMenuItemCount(HMENU hMenu);
// The command id of the entry at nPos; -1 (as a UINT) for an entry with a submenu or none.
UINT GetMenuItemID(HMENU hMenu, int nPos);

// The entry's text (MF_BYPOSITION or MF_BYCOMMAND): at most cchMax - 1 characters and a
// terminator into lpString, answering the characters copied; with a null lpString, the
// text's length. 0 for no entry or no menu.
int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
