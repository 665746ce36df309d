// Decoding through the imaging stand-in, as a thumbnail is decoded (stream, factory, decoder,
// frame, converter to 32bppBGRA, DIB section), beside the decoding library alone on the same
// bytes into a buffer of the same layout, measured in turns within one run. The goal: at most
// 10 % slower. Each benchmark reports both times and the difference as counters.
#include <benchmark/benchmark.h>

// The platform's headers first: the libraries define TRUE and FALSE as macros otherwise.
#include "platform/bitmap.h"
#include "platform/com.h"
#include "platform/imaging.h"
#include "thumbnails/thumbnails.h"

#include <chrono>
#include <vector>

#include "images.h"

namespace {

using bench::ImageFile;
using bench::LibraryDecodeJpeg;
using bench::LibraryDecodePng;
using bench::Pixels;
using Clock = std::chrono::steady_clock;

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
