// Image files written from 32bppBGRA pixels: the platform's own helper for the programs that
// save pictures (the shell emulator's PNG output, the reference service's thumbnails, the
// sample workspace's images). PNG with libpng, compressed for speed rather than size, as suits
// pictures that are read back soon on the same machine; GIF with giflib, which alone keeps
// several frames; JPEG, BMP, TIFF, ICO and WebP with gdk-pixbuf's savers.
#pragma once

#include <span>
#include <vector>

#include "platform/guid.h"
#include "platform/types.h"

namespace platform {

// One picture: rows top-down, `stride` bytes apart, 4 bytes a pixel in the order blue,
// green, red, alpha (straight, not premultiplied). `pixels` must outlive the call.
struct BgraPixels {
  UINT width = 0;
  UINT height = 0;
  UINT stride = 0;
  const BYTE* pixels = nullptr;
};

// The file of `container` format (GUID_ContainerFormat*) holding `frames`, in *file. Only GIF
// keeps more than one frame (an animation shown for 0.1 s a frame), keeping transparency where
// alpha is below half and using the 216 colours of the web palette; JPEG and BMP drop alpha, an
// ICO holds frames of at most 256 x 256. E_INVALIDARG for no frames, an empty frame, a stride
// shorter than a row or several frames for another format; WINCODEC_ERR_COMPONENTNOTFOUND for
// a format without a writer; E_FAIL when the library refuses.
HRESULT EncodeImageFile(REFGUID container, std::span<const BgraPixels> frames,
                        std::vector<BYTE>* file);

}  // namespace platform
