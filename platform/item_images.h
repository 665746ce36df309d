// The shell's questions about how an item looks, asked of its folder through GetUIObjectOf:
// IExtractIconW (where its icon is), IExtractImage and IExtractImage2 (its thumbnail and the
// thumbnail's date, for the shell's thumbnail cache) and IThumbnailProvider (the same bitmap,
// as newer shells ask). Real IIDs and Windows' method order.
#pragma once

#include "platform/bitmap.h"
#include "platform/com.h"
#include "platform/shell_types.h"
#include "platform/types.h"

using SIZE = SIZEL;

// GetIconLocation's flags in ...
inline constexpr UINT GIL_OPENICON = 0x0001;
inline constexpr UINT GIL_FORSHELL = 0x0002;
inline constexpr UINT GIL_ASYNC = 0x0020;
inline constexpr UINT GIL_DEFAULTICON = 0x0040;
inline constexpr UINT GIL_FORSHORTCUT = 0x0080;
// ... and out.
inline constexpr UINT GIL_SIMULATEDOC = 0x0001;
inline constexpr UINT GIL_PERINSTANCE = 0x0002;
inline constexpr UINT GIL_PERCLASS = 0x0004;
inline constexpr UINT GIL_NOTFILENAME = 0x0008;
inline constexpr UINT GIL_DONTCACHE = 0x0010;

// IExtractImage::GetLocation's flags, in and out.
inline constexpr DWORD IEIFLAG_ASYNC = 0x0001;
inline constexpr DWORD IEIFLAG_CACHE = 0x0002;
inline constexpr DWORD IEIFLAG_ASPECT = 0x0004;
inline constexpr DWORD IEIFLAG_OFFLINE = 0x0008;
inline constexpr DWORD IEIFLAG_GLEAM = 0x0010;
inline constexpr DWORD IEIFLAG_SCREEN = 0x0020;
inline constexpr DWORD IEIFLAG_ORIGSIZE = 0x0040;
inline constexpr DWORD IEIFLAG_NOSTAMP = 0x0080;
inline constexpr DWORD IEIFLAG_NOBORDER = 0x0100;
inline constexpr DWORD IEIFLAG_QUALITY = 0x0200;
inline constexpr DWORD IEIFLAG_REFRESH = 0x0400;

// What a thumbnail's alpha channel means.
enum WTS_ALPHATYPE : int {
  WTSAT_UNKNOWN = 0,
  WTSAT_RGB = 1,   // opaque
  WTSAT_ARGB = 2,  // straight alpha
};

// {000214FA-0000-0000-C000-000000000046}
inline constexpr IID IID_IExtractIconW{
    0x000214FA, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}
inline constexpr IID IID_IExtractImage{
    0xBB2E617C, 0x0920, 0x11D1, {0x9A, 0x0B, 0x00, 0xC0, 0x4F, 0xC2, 0xD6, 0xC1}};
// {953BB1EE-93B4-11D1-98A3-00C04FB687DA}
inline constexpr IID IID_IExtractImage2{
    0x953BB1EE, 0x93B4, 0x11D1, {0x98, 0xA3, 0x00, 0xC0, 0x4F, 0xB6, 0x87, 0xDA}};
// {E357FCCD-A995-4576-B01F-234630154E96}
inline constexpr IID IID_IThumbnailProvider{
    0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};

struct IExtractIconW : IUnknown {
  static constexpr const IID& kIid = IID_IExtractIconW;

  // Where the icon is: a file and index in pszIconFile (cchMax characters) and *piIndex, with
  // GIL_ out flags in *pwFlags. GIL_NOTFILENAME means the text is no file: the shell then asks
  // Extract. S_FALSE: use the default icon.
  virtual HRESULT GetIconLocation(UINT uFlags, PWSTR pszIconFile, UINT cchMax, int* piIndex,
                                  UINT* pwFlags) = 0;
  // The icons of a location GetIconLocation gave: the large at LOWORD(nIconSize) pixels and the
  // small at HIWORD(nIconSize), each owned by the caller (DestroyIcon); S_FALSE: the shell
  // extracts them itself from the file and index.
  virtual HRESULT Extract(PCWSTR pszFile, UINT nIconIndex, HICON* phiconLarge, HICON* phiconSmall,
                          UINT nIconSize) = 0;
};

struct IExtractImage : IUnknown {
  static constexpr const IID& kIid = IID_IExtractImage;

  // Takes the size (*prgSize), colour depth and IEIFLAG_ flags of the thumbnail Extract is to
  // make, writes a text naming the item's image into pszPathBuffer (cch characters) and sets
  // IEIFLAG_CACHE in *pdwFlags when the shell may cache it. E_PENDING with IEIFLAG_ASYNC: call
  // Extract on a background thread.
  virtual HRESULT GetLocation(LPWSTR pszPathBuffer, DWORD cch, DWORD* pdwPriority,
                              const SIZE* prgSize, DWORD dwRecClrDepth, DWORD* pdwFlags) = 0;
  // The thumbnail, a bitmap the caller owns (DeleteObject).
  virtual HRESULT Extract(HBITMAP* phBmpThumbnail) = 0;
};

struct IExtractImage2 : IExtractImage {
  static constexpr const IID& kIid = IID_IExtractImage2;

  // When the image last changed (UTC), for the shell's cache to tell a stale thumbnail.
  virtual HRESULT GetDateStamp(FILETIME* pDateStamp) = 0;
};

struct IThumbnailProvider : IUnknown {
  static constexpr const IID& kIid = IID_IThumbnailProvider;

  // A thumbnail for a square of cx pixels, a bitmap the caller owns (DeleteObject), and what
  // its alpha means.
  virtual HRESULT GetThumbnail(UINT cx, HBITMAP* phbmp, WTS_ALPHATYPE* pdwAlpha) = 0;
};
