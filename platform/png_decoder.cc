// PNG files through libpng's simplified reader, which expands every colour type, depth and
// interlacing to 8-bit BGR or BGRA itself, straight into the caller's rows.
#include <png.h>

#include <algorithm>
#include <array>

#include "platform/errors.h"
#include "platform/image_decoders.h"
#include "platform/imaging.h"

namespace platform {
namespace {

constexpr std::array<BYTE, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(std::span<const BYTE> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

class PngDecoder final : public FrameDecoder {
 public:
  PngDecoder(std::span<const BYTE> bytes, UINT width, UINT height, PixelLayout native)
      : FrameDecoder(width, height, native), bytes_(bytes) {}

  HRESULT Decode(PixelLayout layout, UINT, BYTE* buffer, UINT stride) override {
    // The reader cannot start over, so every decode reads the header again.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes_.data(), bytes_.size())) {
      return WINCODEC_ERR_BADIMAGE;
    }
    png.format = layout == PixelLayout::kBgra32 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    // Frees what libpng holds on success and on failure alike.
    if (!png_image_finish_read(&png, nullptr, buffer, static_cast<png_int_32>(stride), nullptr)) {
      return WINCODEC_ERR_BADIMAGE;
    }
    return S_OK;
  }

 private:
  std::span<const BYTE> bytes_;
};

HRESULT OpenPng(std::span<const BYTE> bytes, std::unique_ptr<FrameDecoder>* decoder) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return WINCODEC_ERR_BADHEADER;
  }
  const UINT width = png.width;
  const UINT height = png.height;
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;  // an alpha channel or tRNS
  png_image_free(&png);
  if (HRESULT hr = CheckFrameSize(width, height); FAILED(hr)) return hr;
  *decoder = std::make_unique<PngDecoder>(bytes, width, height,
                                          alpha ? PixelLayout::kBgra32 : PixelLayout::kBgr24);
  return S_OK;
}

constexpr ImageFormat kPng[] = {{&GUID_ContainerFormatPng, IsPng, OpenPng}};

}  // namespace

std::span<const ImageFormat> PngFormats() {
  return kPng;
}

}  // namespace platform
