// PNG files through libpng's simplified reader, which expands every colour type, depth and
// interlacing to 8-bit BGR or BGRA itself, straight into the caller's rows.
#include <png.h>

#include <algorithm>
#include <array>
#include <memory>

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

// Begins reading `bytes` into *png: its header read, the rest waiting for
// png_image_finish_read, or png_image_free. libpng keeps the record's address meanwhile.
bool BeginRead(std::span<const BYTE> bytes, png_image* png) {
  *png = png_image{};
  png->version = PNG_IMAGE_VERSION;
  return png_image_begin_read_from_memory(png, bytes.data(), bytes.size()) != 0;
}

class PngDecoder final : public FrameDecoder {
 public:
  // Takes `png`, begun on `bytes`, whose header it was opened with.
  PngDecoder(std::span<const BYTE> bytes, std::unique_ptr<png_image> png, PixelLayout native)
      : FrameDecoder(png->width, png->height, native), bytes_(bytes), png_(std::move(png)) {}
  ~PngDecoder() override {
    if (begun_) png_image_free(png_.get());
  }

  HRESULT Decode(PixelLayout layout, UINT, BYTE* buffer, UINT stride) override {
    // The first decode goes on from the header read at opening; the reader cannot start over,
    // so any later one reads it again.
    if (!begun_ && !BeginRead(bytes_, png_.get())) return WINCODEC_ERR_BADIMAGE;
    begun_ = false;
    png_->format = layout == PixelLayout::kBgra32 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    // Frees what libpng holds on success and on failure alike.
    if (!png_image_finish_read(png_.get(), nullptr, buffer, static_cast<png_int_32>(stride),
                               nullptr)) {
      return WINCODEC_ERR_BADIMAGE;
    }
    return S_OK;
  }

 private:
  std::span<const BYTE> bytes_;
  std::unique_ptr<png_image> png_;
  bool begun_ = true;  // png_ holds a read waiting to be finished
};

HRESULT OpenPng(std::span<const BYTE> bytes, std::unique_ptr<FrameDecoder>* decoder) {
  auto png = std::make_unique<png_image>();
  if (!BeginRead(bytes, png.get())) return WINCODEC_ERR_BADHEADER;
  const bool alpha = (png->format & PNG_FORMAT_FLAG_ALPHA) != 0;  // an alpha channel or tRNS
  if (HRESULT hr = CheckFrameSize(png->width, png->height); FAILED(hr)) {
    png_image_free(png.get());
    return hr;
  }
  *decoder = std::make_unique<PngDecoder>(bytes, std::move(png),
                                          alpha ? PixelLayout::kBgra32 : PixelLayout::kBgr24);
  return S_OK;
}

constexpr ImageFormat kPng[] = {{&GUID_ContainerFormatPng, IsPng, OpenPng}};

}  // namespace

std::span<const ImageFormat> PngFormats() {
  return kPng;
}

}  // namespace platform
