// The system image list: the shell's icons of file types and folders in one list per size,
// SHGetImageList's IImageList. Entries are icons of the desktop's icon theme, added when first
// asked for (SystemImageIndex), with the same index in every size.
#pragma once

#include <string_view>

#include "platform/com.h"
#include "platform/types.h"

// SHGetImageList's lists and their sizes in pixels.
inline constexpr int SHIL_LARGE = 0;       // 32
inline constexpr int SHIL_SMALL = 1;       // 16
inline constexpr int SHIL_EXTRALARGE = 2;  // 48
inline constexpr int SHIL_SYSSMALL = 3;    // 16
inline constexpr int SHIL_JUMBO = 4;       // 256

// IImageList::GetIcon's drawing flags; the icon is the same for all of them here.
inline constexpr UINT ILD_NORMAL = 0x0;
inline constexpr UINT ILD_TRANSPARENT = 0x1;
inline constexpr UINT ILD_IMAGE = 0x20;

// {46EB5926-582E-4017-9FDF-E8998DAA0950}
inline constexpr IID IID_IImageList{
    0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};

// Of the real interface, the methods this platform provides, in Windows' order.
struct IImageList : IUnknown {
  static constexpr const IID& kIid = IID_IImageList;

  // A new icon of entry i at the list's size, which the caller destroys (DestroyIcon);
  // E_INVALIDARG for an index outside the list, E_FAIL when its icon cannot be read.
  virtual HRESULT GetIcon(int i, UINT flags, HICON* picon) = 0;
  virtual HRESULT GetIconSize(int* cx, int* cy) = 0;
  virtual HRESULT GetImageCount(int* pi) = 0;
};

// The system image list of kind iImageList (SHIL_*), queried for riid; E_INVALIDARG for
// another kind.
HRESULT SHGetImageList(int iImageList, REFIID riid, void** ppvObj);

namespace platform {

// The system image list's index of the icon theme's icon `name`, added when first asked for;
// -1 when the theme has no icon of that name. Thread-safe.
int SystemImageIndex(std::string_view icon_name);

}  // namespace platform
