// Bitmaps of the graphics interface: device-independent sections whose pixels the caller
// writes (CreateDIBSection), read back with GetObjectW, freed with DeleteObject.
//
// The platform draws nothing, so there are no device contexts: an HDC is accepted and
// ignored. Handles are values within 32 bits; any thread may use them.
#pragma once

#include "platform/types.h"

struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;

inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr LONG OBJ_BITMAP_TYPE = 0;  // BITMAP::bmType

struct BITMAPINFOHEADER {
  DWORD biSize;  // sizeof(BITMAPINFOHEADER), 40
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;  // 1
  WORD biBitCount;
  DWORD biCompression;  // BI_RGB
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAP {
  LONG bmType;  // 0
  LONG bmWidth;
  LONG bmHeight;      // positive
  LONG bmWidthBytes;  // bytes a row, a multiple of 4
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;  // as created, biHeight's sign included
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

// A bitmap of pbmi's size with its pixels zeroed, *ppvBits (may be null) set to them: rows
// of ((biWidth * biBitCount + 31) / 32) * 4 bytes, top row first when biHeight is negative.
// Only uncompressed 24- and 32-bit sections without a file mapping (hSection null): anything
// else, a size of 0, or a section over 1 GiB answers null with ERROR_INVALID_PARAMETER, a
// failed allocation null with ERROR_NOT_ENOUGH_MEMORY. The caller frees it with DeleteObject.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset);

// Frees a bitmap and its pixels; FALSE for a handle that is no bitmap.
BOOL DeleteObject(HGDIOBJ ho);

// Describes the bitmap h into pv: a DIBSECTION when c holds one, else a BITMAP; answers the
// bytes written, or with pv null the size of a BITMAP. 0 for a handle that is no bitmap or a c
// too small for a BITMAP.
int GetObjectW(HANDLE h, int c, LPVOID pv);
