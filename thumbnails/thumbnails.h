// Thumbnails and icons of the namespace's items: the item operations that files and folders
// share, each called by both classes' overrides.
//
// Thumbnails come from the service as image file bytes, only for data sources that declare a
// thumbnail provider, and are decoded here into a 32-bit top-down DIB section of the image's
// own size. No failure here reaches the user: each one means no thumbnail or the current time.
//
// Called on the shell's background threads, several at once; COM is initialised by the
// calling thread.
#pragma once

#include <span>

#include "framework/event_args.h"
#include "framework/nse_item.h"
#include "framework/time.h"
#include "platform/types.h"

namespace RuvuvOdorazazavOD::Thumbnails {

// The most pixels a thumbnail bitmap may have: 64 megapixels, 256 MiB as 32bppBGRA.
inline constexpr UINT kMaxThumbnailPixels = 1u << 26;

// The service's thumbnail of `item` at the larger of the requested width and height, decoded;
// null for an item without a data-source id, a data source without a provider, a failed call
// or an image that cannot be decoded. The caller owns the bitmap (DeleteObject).
HBITMAP GetThumbnail(CNSEItem& item, const CGetThumbnailEventArgs& args);

// The first frame of the image file `image` as a DIB section of its own size (32bppBGRA,
// top-down, stride width x 4) in *bitmap, which the caller owns. E_INVALIDARG for no bytes,
// E_OUTOFMEMORY without a stream or section, WINCODEC_ERR_IMAGESIZEOUTOFRANGE for a frame over
// kMaxThumbnailPixels, else the imaging component's error; *bitmap null on failure.
HRESULT DecodeThumbnail(std::span<const BYTE> image, HBITMAP* bitmap);

// The item's last-modified time, from its date-modified column; the current time for an item
// of neither class or without such a date. Raises COleException(E_INVALIDARG) for a date that
// cannot be converted.
CTime GetThumbnailDateTimeStamp(CNSEItem& item);

// Where the shell finds the item's icon: the icon file and index of its record when it has
// one; shell32.dll's icon 4 for a folder; for a name whose extension starts with "." the
// system image list's index of the extension's icon, or, where the shell has none, the item's
// own icons (kOwnIcons, GetIcons); no location otherwise and for an item of neither class.
void GetIconFileAndIndex(CNSEItem& item, CGetIconFileAndIndexEventArgs& args);

// The shell's icons of the extension of the item's name at the sizes asked for (size up to 16:
// its small icon; up to 32: its large one; up to 255: the extra-large system image list's; 256
// and more: the jumbo list's). No icon for an item of neither class, a name without an
// extension, or when the large one cannot be made; the small one may be missing on its own.
// The caller (the framework, then the shell) owns the icons.
void GetIcons(CNSEItem& item, CGetIconsEventArgs& args);

}  // namespace RuvuvOdorazazavOD::Thumbnails
