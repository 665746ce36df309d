// Pictures for the imaging benchmarks: image files made by the platform's encoder, and their
// bytes decoded by the decoding libraries alone, without the imaging stand-in, straight into
// 32-bit BGRA, as the stand-in's own decode is measured against.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

// The platform's headers first: the libraries define TRUE and FALSE as macros otherwise.
#include "platform/image_encoder.h"
#include "platform/imaging.h"
#include "platform/types.h"

#include <jpeglib.h>
#include <png.h>

namespace bench {

// A gradient with some grain, so that the encoders have something to do.
inline std::vector<BYTE> ImageFile(REFGUID container, UINT width, UINT height) {
  std::vector<BYTE> pixels(std::size_t{width} * height * 4);
  unsigned noise = 1;
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      BYTE* pixel = &pixels[(std::size_t{y} * width + x) * 4];
      noise = noise * 1103515245 + 12345;
      pixel[0] = static_cast<BYTE>(x * 255 / width + (noise >> 28));
      pixel[1] = static_cast<BYTE>(y * 255 / height);
      pixel[2] = static_cast<BYTE>(255 - x * 255 / width);
      pixel[3] = static_cast<BYTE>(128 + y * 127 / height);
    }
  }
  const platform::BgraPixels frame{width, height, width * 4, pixels.data()};
  std::vector<BYTE> file;
  platform::EncodeImageFile(container, {&frame, 1}, &file);
  return file;
}

// A decoded picture, allocated as a bitmap's pixels are (uninitialised pages from the system).
struct Free {
  void operator()(BYTE* pixels) const { std::free(pixels); }
};
using Pixels = std::unique_ptr<BYTE, Free>;

// The file's pixels in `out`, 4 bytes each; a file the library refuses leaves them unset.
inline void LibraryDecodePng(const std::vector<BYTE>& file, Pixels& out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&png, file.data(), file.size());
  png.format = PNG_FORMAT_BGRA;
  out.reset(static_cast<BYTE*>(std::malloc(PNG_IMAGE_SIZE(png))));
  png_image_finish_read(&png, nullptr, out.get(), 0, nullptr);
}

inline void LibraryDecodeJpeg(const std::vector<BYTE>& file, Pixels& out) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  out.reset(
      static_cast<BYTE*>(std::malloc(std::size_t{info.output_width} * info.output_height * 4)));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.get() + std::size_t{info.output_scanline} * info.output_width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

}  // namespace bench
