// Thumbnails of the namespace's items: the item operations that files and folders share, each
// called by both classes' overrides.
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

}  // namespace RuvuvOdorazazavOD::Thumbnails
