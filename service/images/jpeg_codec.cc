#include "service/images/jpeg_codec.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace service {
namespace {

// libjpeg reports errors through a callback that must not return: it jumps back into
// DecodeInto, whose frame declares nothing with a destructor.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void IgnoreWarning(j_common_ptr) {}

// Decodes into `image`; false with `errors->message` set on failure.
bool DecodeInto(std::span<const std::uint8_t> bytes, std::uint32_t at_least, Image* image,
                ErrorManager* errors) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&errors->base);
  errors->base.error_exit = OnError;
  errors->base.output_message = IgnoreWarning;
  if (setjmp(errors->jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const std::uint32_t longer = std::max(info.image_width, info.image_height);
  info.scale_num = 1;
  info.scale_denom = 1;
  for (unsigned denominator : {8u, 4u, 2u}) {
    if (at_least != 0 && longer / denominator >= at_least) {
      info.scale_denom = denominator;
      break;
    }
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_calc_output_dimensions(&info);
  if (std::uint64_t{info.output_width} * info.output_height > kMaxImagePixels) {
    std::snprintf(errors->message, sizeof errors->message, "it has too many pixels (%u x %u)",
                  info.output_width, info.output_height);
    jpeg_destroy_decompress(&info);
    return false;
  }
  image->width = info.output_width;
  image->height = info.output_height;
  image->rgba.resize(std::size_t{image->width} * image->height * 4);
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image->rgba.data() + std::size_t{info.output_scanline} * image->width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool IsJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Result<Image> DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint32_t at_least) {
  Image image;
  ErrorManager errors{};
  if (!DecodeInto(bytes, at_least, &image, &errors)) {
    return Status(StatusCode::kInvalidArgument,
                  std::string("The picture is not a readable JPEG file: ") + errors.message + ".");
  }
  return image;
}

}  // namespace service
