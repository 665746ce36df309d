// JPEG files through libjpeg-turbo, which converts to BGR or BGRA while it decodes and can
// shrink by 2, 4 or 8 in the transform itself, far faster than decoding at full size.

// The platform's headers first: the library defines TRUE and FALSE as macros unless they are
// defined, and would otherwise replace the platform's own. jpeglib.h needs FILE and size_t
// declared before it, jerror.h jpeglib.h.
#include "platform/errors.h"
#include "platform/image_decoders.h"
#include "platform/imaging.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace platform {
namespace {

bool IsJpeg(std::span<const BYTE> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// libjpeg reports errors through a callback that must not return: it jumps back to the
// setjmp of the call that started the library, whose frame holds nothing with a destructor.
// A file that ends early is only a warning to libjpeg, which fills the missing rows with
// grey; here it is a damaged image like any other.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool truncated = false;
};

[[noreturn]] void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<ErrorManager*>(info->err)->truncated = true;
  }
}

void Begin(jpeg_decompress_struct* info, ErrorManager* errors, std::span<const BYTE> bytes) {
  info->err = jpeg_std_error(&errors->base);
  errors->base.error_exit = OnError;
  errors->base.emit_message = OnMessage;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
}

class JpegDecoder final : public FrameDecoder {
 public:
  JpegDecoder(std::span<const BYTE> bytes, UINT width, UINT height)
      : FrameDecoder(width, height, PixelLayout::kBgr24), bytes_(bytes) {}

  UINT LargestShrink() const override { return 8; }

  HRESULT Decode(PixelLayout layout, UINT shrink, BYTE* buffer, UINT stride) override {
    jpeg_decompress_struct info;
    ErrorManager errors;
    if (setjmp(errors.jump) != 0) {
      jpeg_destroy_decompress(&info);
      return WINCODEC_ERR_BADIMAGE;
    }
    Begin(&info, &errors, bytes_);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = layout == PixelLayout::kBgra32 ? JCS_EXT_BGRA : JCS_EXT_BGR;
    info.scale_num = 1;
    info.scale_denom = shrink;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = buffer + std::size_t{info.output_scanline} * stride;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return errors.truncated ? WINCODEC_ERR_BADIMAGE : S_OK;
  }

 private:
  std::span<const BYTE> bytes_;
};

HRESULT OpenJpeg(std::span<const BYTE> bytes, std::unique_ptr<FrameDecoder>* decoder) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return WINCODEC_ERR_BADHEADER;
  }
  Begin(&info, &errors, bytes);
  jpeg_read_header(&info, TRUE);
  const UINT width = info.image_width;
  const UINT height = info.image_height;
  jpeg_destroy_decompress(&info);
  if (HRESULT hr = CheckFrameSize(width, height); FAILED(hr)) return hr;
  *decoder = std::make_unique<JpegDecoder>(bytes, width, height);
  return S_OK;
}

constexpr ImageFormat kJpeg[] = {{&GUID_ContainerFormatJpeg, IsJpeg, OpenJpeg}};

}  // namespace

std::span<const ImageFormat> JpegFormats() {
  return kJpeg;
}

}  // namespace platform
