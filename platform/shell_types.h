// The shell's constants and plain records, with their Windows values and layouts, and the
// helpers for STRRET, the shell's way of answering a string.
#pragma once

#include "platform/file_attributes.h"
#include "platform/guid.h"
#include "platform/idlist.h"
#include "platform/types.h"

using SFGAOF = ULONG;
using SHCONTF = DWORD;
using SHGDNF = DWORD;
using SHCOLSTATEF = DWORD;
using CLIPFORMAT = WORD;

// Item attributes (IShellFolder::GetAttributesOf).
inline constexpr SFGAOF SFGAO_CANCOPY = 0x1;
inline constexpr SFGAOF SFGAO_CANMOVE = 0x2;
inline constexpr SFGAOF SFGAO_CANLINK = 0x4;
inline constexpr SFGAOF SFGAO_STORAGE = 0x8;
inline constexpr SFGAOF SFGAO_CANRENAME = 0x10;
inline constexpr SFGAOF SFGAO_CANDELETE = 0x20;
inline constexpr SFGAOF SFGAO_HASPROPSHEET = 0x40;
inline constexpr SFGAOF SFGAO_DROPTARGET = 0x100;
inline constexpr SFGAOF SFGAO_CAPABILITYMASK = 0x177;
inline constexpr SFGAOF SFGAO_PLACEHOLDER = 0x800;
inline constexpr SFGAOF SFGAO_SYSTEM = 0x1000;
inline constexpr SFGAOF SFGAO_ENCRYPTED = 0x2000;
inline constexpr SFGAOF SFGAO_ISSLOW = 0x4000;
inline constexpr SFGAOF SFGAO_GHOSTED = 0x8000;
inline constexpr SFGAOF SFGAO_LINK = 0x10000;
inline constexpr SFGAOF SFGAO_SHARE = 0x20000;
inline constexpr SFGAOF SFGAO_READONLY = 0x40000;
inline constexpr SFGAOF SFGAO_HIDDEN = 0x80000;
inline constexpr SFGAOF SFGAO_DISPLAYATTRMASK = 0xFC000;
inline constexpr SFGAOF SFGAO_NONENUMERATED = 0x100000;
inline constexpr SFGAOF SFGAO_NEWCONTENT = 0x200000;
inline constexpr SFGAOF SFGAO_CANMONIKER = 0x400000;
inline constexpr SFGAOF SFGAO_HASSTORAGE = 0x400000;
inline constexpr SFGAOF SFGAO_STREAM = 0x400000;
inline constexpr SFGAOF SFGAO_STORAGEANCESTOR = 0x800000;
inline constexpr SFGAOF SFGAO_VALIDATE = 0x1000000;
inline constexpr SFGAOF SFGAO_REMOVABLE = 0x2000000;
inline constexpr SFGAOF SFGAO_COMPRESSED = 0x4000000;
inline constexpr SFGAOF SFGAO_BROWSABLE = 0x8000000;
inline constexpr SFGAOF SFGAO_FILESYSANCESTOR = 0x10000000;
inline constexpr SFGAOF SFGAO_FOLDER = 0x20000000;
inline constexpr SFGAOF SFGAO_FILESYSTEM = 0x40000000;
inline constexpr SFGAOF SFGAO_HASSUBFOLDER = 0x80000000;
inline constexpr SFGAOF SFGAO_CONTENTSMASK = 0x80000000;
inline constexpr SFGAOF SFGAO_STORAGECAPMASK = 0x70C50008;
inline constexpr SFGAOF SFGAO_PKEYSFGAOMASK = 0x81044000;

// Enumeration flags (IShellFolder::EnumObjects).
inline constexpr SHCONTF SHCONTF_CHECKING_FOR_CHILDREN = 0x10;
inline constexpr SHCONTF SHCONTF_FOLDERS = 0x20;
inline constexpr SHCONTF SHCONTF_NONFOLDERS = 0x40;
inline constexpr SHCONTF SHCONTF_INCLUDEHIDDEN = 0x80;
inline constexpr SHCONTF SHCONTF_INIT_ON_FIRST_NEXT = 0x100;
inline constexpr SHCONTF SHCONTF_NETPRINTERSRCH = 0x200;
inline constexpr SHCONTF SHCONTF_SHAREABLE = 0x400;
inline constexpr SHCONTF SHCONTF_STORAGE = 0x800;
inline constexpr SHCONTF SHCONTF_NAVIGATION_ENUM = 0x1000;
inline constexpr SHCONTF SHCONTF_FASTITEMS = 0x2000;
inline constexpr SHCONTF SHCONTF_FLATLIST = 0x4000;
inline constexpr SHCONTF SHCONTF_ENABLE_ASYNC = 0x8000;
inline constexpr SHCONTF SHCONTF_INCLUDESUPERHIDDEN = 0x10000;

// Display-name flags (IShellFolder::GetDisplayNameOf, SetNameOf).
inline constexpr SHGDNF SHGDN_NORMAL = 0x0;
inline constexpr SHGDNF SHGDN_INFOLDER = 0x1;
inline constexpr SHGDNF SHGDN_FOREDITING = 0x1000;
inline constexpr SHGDNF SHGDN_FORADDRESSBAR = 0x4000;
inline constexpr SHGDNF SHGDN_FORPARSING = 0x8000;

// Column states (IShellFolder2::GetDefaultColumnState).
inline constexpr SHCOLSTATEF SHCOLSTATE_DEFAULT = 0x0;
inline constexpr SHCOLSTATEF SHCOLSTATE_TYPE_STR = 0x1;
inline constexpr SHCOLSTATEF SHCOLSTATE_TYPE_INT = 0x2;
inline constexpr SHCOLSTATEF SHCOLSTATE_TYPE_DATE = 0x3;
inline constexpr SHCOLSTATEF SHCOLSTATE_TYPEMASK = 0xF;
inline constexpr SHCOLSTATEF SHCOLSTATE_ONBYDEFAULT = 0x10;
inline constexpr SHCOLSTATEF SHCOLSTATE_SLOW = 0x20;
inline constexpr SHCOLSTATEF SHCOLSTATE_EXTENDED = 0x40;
inline constexpr SHCOLSTATEF SHCOLSTATE_SECONDARYUI = 0x80;
inline constexpr SHCOLSTATEF SHCOLSTATE_HIDDEN = 0x100;
inline constexpr SHCOLSTATEF SHCOLSTATE_PREFER_VARCMP = 0x200;
inline constexpr SHCOLSTATEF SHCOLSTATE_PREFER_FMTCMP = 0x400;
inline constexpr SHCOLSTATEF SHCOLSTATE_NOSORTBYFOLDERNESS = 0x800;
inline constexpr SHCOLSTATEF SHCOLSTATE_FIXED_WIDTH = 0x1000;
inline constexpr SHCOLSTATEF SHCOLSTATE_NODPISCALE = 0x2000;
inline constexpr SHCOLSTATEF SHCOLSTATE_FIXED_RATIO = 0x4000;
inline constexpr SHCOLSTATEF SHCOLSTATE_DISPLAYMASK = 0xF000;
inline constexpr SHCOLSTATEF SHCOLSTATE_VIEWONLY = 0x10000;
inline constexpr SHCOLSTATEF SHCOLSTATE_BATCHREAD = 0x20000;
inline constexpr SHCOLSTATEF SHCOLSTATE_NO_GROUPBY = 0x40000;

// Column alignment (SHELLDETAILS::fmt).
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;

// Drop effects.
inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;
inline constexpr DWORD DROPEFFECT_LINK = 4;
inline constexpr DWORD DROPEFFECT_SCROLL = 0x80000000;

// Mouse-button and modifier-key state during drag and drop.
inline constexpr DWORD MK_LBUTTON = 0x1;
inline constexpr DWORD MK_RBUTTON = 0x2;
inline constexpr DWORD MK_SHIFT = 0x4;
inline constexpr DWORD MK_CONTROL = 0x8;
inline constexpr DWORD MK_MBUTTON = 0x10;
inline constexpr DWORD MK_ALT = 0x20;
inline constexpr DWORD MK_XBUTTON1 = 0x20;
inline constexpr DWORD MK_XBUTTON2 = 0x40;

// Standard clipboard formats.
inline constexpr CLIPFORMAT CF_TEXT = 1;
inline constexpr CLIPFORMAT CF_BITMAP = 2;
inline constexpr CLIPFORMAT CF_METAFILEPICT = 3;
inline constexpr CLIPFORMAT CF_SYLK = 4;
inline constexpr CLIPFORMAT CF_DIF = 5;
inline constexpr CLIPFORMAT CF_TIFF = 6;
inline constexpr CLIPFORMAT CF_OEMTEXT = 7;
inline constexpr CLIPFORMAT CF_DIB = 8;
inline constexpr CLIPFORMAT CF_PALETTE = 9;
inline constexpr CLIPFORMAT CF_PENDATA = 10;
inline constexpr CLIPFORMAT CF_RIFF = 11;
inline constexpr CLIPFORMAT CF_WAVE = 12;
inline constexpr CLIPFORMAT CF_UNICODETEXT = 13;
inline constexpr CLIPFORMAT CF_ENHMETAFILE = 14;
inline constexpr CLIPFORMAT CF_HDROP = 15;
inline constexpr CLIPFORMAT CF_LOCALE = 16;
inline constexpr CLIPFORMAT CF_DIBV5 = 17;

// Which fields of a FILEDESCRIPTORW are valid.
inline constexpr DWORD FD_CLSID = 0x1;
inline constexpr DWORD FD_SIZEPOINT = 0x2;
inline constexpr DWORD FD_ATTRIBUTES = 0x4;
inline constexpr DWORD FD_CREATETIME = 0x8;
inline constexpr DWORD FD_ACCESSTIME = 0x10;
inline constexpr DWORD FD_WRITESTIME = 0x20;
inline constexpr DWORD FD_FILESIZE = 0x40;
inline constexpr DWORD FD_PROGRESSUI = 0x4000;
inline constexpr DWORD FD_LINKUI = 0x8000;
inline constexpr DWORD FD_UNICODE = 0x80000000;

struct SIZEL {
  LONG cx;
  LONG cy;
};
struct POINTL {
  LONG x;
  LONG y;
};

struct FILEDESCRIPTORW {
  DWORD dwFlags;
  CLSID clsid;
  SIZEL sizel;
  POINTL pointl;
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  WCHAR cFileName[MAX_PATH];
};
static_assert(sizeof(FILEDESCRIPTORW) == 592);

struct FILEGROUPDESCRIPTORW {
  UINT cItems;
  FILEDESCRIPTORW fgd[1];  // cItems of them
};

// A string answered by a shell folder, in one of three forms.
inline constexpr UINT STRRET_WSTR = 0;    // pOleStr, from CoTaskMemAlloc, owned by the receiver
inline constexpr UINT STRRET_OFFSET = 1;  // 8-bit text at uOffset bytes into the item's ID
                                          // (read no further than that ID's cb)
inline constexpr UINT STRRET_CSTR = 2;    // 8-bit text in cStr

struct STRRET {
  UINT uType;
  union {
    LPWSTR pOleStr;
    UINT uOffset;
    char cStr[MAX_PATH];
  };
};

// The column header or cell text of IShellFolder2::GetDetailsOf.
struct SHELLDETAILS {
  int fmt;     // LVCFMT_
  int cxChar;  // width in average characters
  STRRET str;
};

// Answers the text in a new string from CoTaskMemAlloc in *ppsz; 8-bit forms go through the
// ANSI code page. A STRRET_WSTR's string is taken over (pOleStr is null afterwards). Failure:
// E_INVALIDARG for null arguments or an unknown form, E_OUTOFMEMORY, *ppsz null.
HRESULT StrRetToStrW(STRRET* pstr, PCUITEMID_CHILD pidl, LPWSTR* ppsz);

// Copies the text, cut to cchBuf - 1 characters, terminated, into pszBuf; frees a
// STRRET_WSTR's string. E_INVALIDARG for null arguments, an empty buffer or an unknown form.
HRESULT StrRetToBufW(STRRET* pstr, PCUITEMID_CHILD pidl, LPWSTR pszBuf, UINT cchBuf);

// A copy of psz from CoTaskMemAlloc in *ppwsz. E_INVALIDARG for a null argument,
// E_OUTOFMEMORY; *ppwsz null on failure.
HRESULT SHStrDupW(LPCWSTR psz, LPWSTR* ppwsz);
