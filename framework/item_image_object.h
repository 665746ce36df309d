// How one item looks: the object the shell folder hands out for a child's IExtractIconW,
// IExtractImage, IExtractImage2 and IThumbnailProvider (GetUIObjectOf), answering from the
// item's icon and thumbnail operations.
//
//   GetIconLocation  the item's GetIconFileAndIndex: a file and index (kFileAndIndex with a
//                    file); "*" and a system image list index with GIL_NOTFILENAME
//                    (kSystemImageList); the item's own icons with GIL_NOTFILENAME and
//                    GIL_DONTCACHE (kOwnIcons); S_FALSE, the default icon, for no location
//   Extract (icon)   the item's GetIcons at the sizes asked, for kOwnIcons; S_FALSE otherwise
//                    or when the item makes neither icon, so that the shell finds them itself
//   GetLocation      keeps the size, colour depth and flags for Extract, names the image by
//                    the item's display name, and sets IEIFLAG_CACHE when the item's caching
//                    policy is kCache; E_PENDING when asked with IEIFLAG_ASYNC
//   Extract (image)  the item's GetThumbnail at that size; E_FAIL when it has none
//   GetDateStamp     the item's GetThumbnailDateTimeStamp, in UTC
//   GetThumbnail     the item's GetThumbnail for a square of cx, its alpha straight
//
// No exception leaves the object.
#pragma once

#include "framework/nse_item.h"
#include "platform/item_images.h"

// A new object for `item`, which it references for its life, queried for riid into *ppv.
// *ppv is cleared on entry; E_POINTER for null ppv, E_INVALIDARG for a null item,
// E_NOINTERFACE, E_OUTOFMEMORY.
HRESULT CreateItemImageObject(CNSEItem* item, REFIID riid, void** ppv);

// Whether CreateItemImageObject answers riid.
bool IsItemImageInterface(REFIID riid);
