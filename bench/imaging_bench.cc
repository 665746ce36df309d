// Decoding through the imaging stand-in, as a thumbnail is decoded (stream, factory, decoder,
// frame, converter to 32bppBGRA, DIB section), beside the decoding library alone on the same
// bytes into a buffer of the same layout, measured in turns within one run. The goal: at most
// 10 % slower. Each benchmark reports both times and the difference as counters.
#include <benchmark/benchmark.h>

// The platform's headers first: the libraries define TRUE and FALSE as macros otherwise.
#include "platform/bitmap.h"
#include "platform/com.h"
#include "platform/image_encoder.h"
#include "platform/imaging.h"
#include "thumbnails/thumbnails.h"

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

using Clock = std::chrono::steady_clock;

// A decoded picture, allocated as a bitmap's pixels are (uninitialised pages from the system).
struct Free {
  void operator()(BYTE* pixels) const { std::free(pixels); }
};
using Pixels = std::unique_ptr<BYTE, Free>;

// A gradient with some grain, so that the encoders have something to do.
std::vector<BYTE> ImageFile(REFGUID container, UINT width, UINT height) {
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

void LibraryDecodePng(const std::vector<BYTE>& file, Pixels& out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&png, file.data(), file.size());
  png.format = PNG_FORMAT_BGRA;
  out.reset(static_cast<BYTE*>(std::malloc(PNG_IMAGE_SIZE(png))));
  png_image_finish_read(&png, nullptr, out.get(), 0, nullptr);
}

void LibraryDecodeJpeg(const std::vector<BYTE>& file, Pixels& out) {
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

template <void (*LibraryDecode)(const std::vector<BYTE>&, Pixels&)>
void DecodeBesideTheLibrary(benchmark::State& state, const std::vector<BYTE>& file) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  Clock::duration library{}, stand_in{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Pixels buffer;  // a new picture each time, as the stand-in's bitmap is
    LibraryDecode(file, buffer);
    benchmark::DoNotOptimize(buffer.get());
    const Clock::time_point middle = Clock::now();
    HBITMAP bitmap = nullptr;
    RuvuvOdorazazavOD::Thumbnails::DecodeThumbnail(file, &bitmap);
    benchmark::DoNotOptimize(bitmap);
    const Clock::time_point end = Clock::now();
    DeleteObject(bitmap);
    library += middle - start;
    stand_in += end - middle;
  }
  const double library_ms = std::chrono::duration<double, std::milli>(library).count() /
                            static_cast<double>(state.iterations());
  const double stand_in_ms = std::chrono::duration<double, std::milli>(stand_in).count() /
                             static_cast<double>(state.iterations());
  state.counters["library_ms"] = library_ms;
  state.counters["stand_in_ms"] = stand_in_ms;
  state.counters["slower_%"] = 100.0 * (stand_in_ms - library_ms) / library_ms;
  CoUninitialize();
}

void BM_Png256x256(benchmark::State& state) {
  static const std::vector<BYTE> file = ImageFile(GUID_ContainerFormatPng, 256, 256);
  DecodeBesideTheLibrary<LibraryDecodePng>(state, file);
}
BENCHMARK(BM_Png256x256)->Unit(benchmark::kMillisecond);

void BM_Jpeg4000x3000(benchmark::State& state) {
  static const std::vector<BYTE> file = ImageFile(GUID_ContainerFormatJpeg, 4000, 3000);
  DecodeBesideTheLibrary<LibraryDecodeJpeg>(state, file);
}
BENCHMARK(BM_Jpeg4000x3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
