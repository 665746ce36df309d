// The decoders behind the imaging component, one per family of image files, each on the
// library that reads its format: libpng, libjpeg-turbo, and gdk-pixbuf's loaders for GIF, BMP,
// TIFF, ICO and WebP. Only an image's first frame is read.
//
// Internal to the platform: imaging.cc wraps these in the component's COM objects.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/guid.h"
#include "platform/types.h"

namespace platform {

// The pixel layouts a decoder writes: 8 bits a channel, blue first, alpha straight (not
// premultiplied) where there is one.
enum class PixelLayout {
  kBgr24,   // GUID_WICPixelFormat24bppBGR
  kBgra32,  // GUID_WICPixelFormat32bppBGRA
};

inline constexpr UINT BytesPerPixel(PixelLayout layout) {
  return layout == PixelLayout::kBgr24 ? 3 : 4;
}

// The most pixels a frame may have: 64 megapixels, 256 MiB as 32bppBGRA. A header that
// declares more (PNG and GIF can declare 65,535 x 65,535 in a few bytes) is refused before
// anything is allocated for it.
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 26;

// S_OK when a width x height frame is not empty and within kMaxFramePixels;
// WINCODEC_ERR_IMAGESIZEOUTOFRANGE otherwise.
HRESULT CheckFrameSize(std::uint64_t width, std::uint64_t height);

// The first frame of one image file, its header read and checked. The bytes it was opened on
// must outlive it.
class FrameDecoder {
 public:
  virtual ~FrameDecoder() = default;

  UINT Width() const { return width_; }
  UINT Height() const { return height_; }
  // The layout the image's own pixels suit best: kBgra32 when it has transparency.
  PixelLayout NativeLayout() const { return native_; }

  // How much this decoder can shrink the frame while decoding it: each side divided by a
  // power of two up to this (1 when it cannot).
  virtual UINT LargestShrink() const { return 1; }

  // Decodes the frame into `buffer` in `layout`, shrunk by `shrink` (a power of two, at most
  // LargestShrink), rows `stride` bytes apart, top row first. The buffer holds
  // ShrunkSide(Height(), shrink) rows of ShrunkSide(Width(), shrink) pixels.
  // WINCODEC_ERR_BADIMAGE when the pixels cannot be read; rows not reached are left as they
  // were.
  virtual HRESULT Decode(PixelLayout layout, UINT shrink, BYTE* buffer, UINT stride) = 0;

 protected:
  FrameDecoder(UINT width, UINT height, PixelLayout native)
      : width_(width), height_(height), native_(native) {}

 private:
  UINT width_;
  UINT height_;
  PixelLayout native_;
};

// A side of `side` pixels decoded shrunk by `shrink`: rounded up, as libjpeg scales.
inline constexpr UINT ShrunkSide(UINT side, UINT shrink) {
  return (side + shrink - 1) / shrink;
}

// One image file format: its container GUID, how its files start, and how to open one.
struct ImageFormat {
  const GUID* container;
  bool (*matches)(std::span<const BYTE> bytes);
  // The first frame's decoder for `bytes`, which must outlive it; WINCODEC_ERR_BADHEADER for
  // a header the library cannot read, WINCODEC_ERR_IMAGESIZEOUTOFRANGE for a frame too large.
  HRESULT (*open)(std::span<const BYTE> bytes, std::unique_ptr<FrameDecoder>* decoder);
};

// The formats of each family.
std::span<const ImageFormat> PngFormats();
std::span<const ImageFormat> JpegFormats();
std::span<const ImageFormat> PixbufFormats();

// The picture in the file at `path` (any format gdk-pixbuf reads, SVG included) scaled to fit
// `size` x `size` with its aspect kept, as 32bppBGRA rows of *width pixels in *bgra.
// WINCODEC_ERR_BADIMAGE when it cannot be read. For the icons of the desktop's icon theme.
HRESULT DecodeFileAtSize(const std::string& path, UINT size, std::vector<BYTE>* bgra,
                         UINT* width, UINT* height);

}  // namespace platform
