// Thumbnails of a folder of 1,000 pictures end to end, as the shell makes them: the emulator's
// `thumbnail FOLDER` on its 8 extracting threads, each thumbnail asked of the module, which asks
// the service, which shrinks the picture and sends it back for the module to decode; beside the
// decoding library alone decoding the same 1,000 files on 8 threads, measured in the same run.
//
//   BM_LibraryDecodesTheFiles  each file read and decoded by libjpeg-turbo: the anchor
//   BM_EmulatorThumbnails      tarn-shell-emulator thumbnail /pictures --size 256, without
//                              transport security; each thumbnail and the sheets written as PNG
//
// Each reports images_per_s; the emulator's also of_library, its rate over the anchor's.
#include <benchmark/benchmark.h>

// The platform's headers first: the libraries define TRUE and FALSE as macros otherwise.
#include "images.h"


#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosted_programs.h"
#include "service/testing/service_process.h"

namespace {

namespace fs = std::filesystem;
using service::testing::ScratchFolder;
using service::testing::ServiceProcess;

constexpr int kPictures = 1'000;
constexpr unsigned kThreads = 8;  // as many as the emulator's extracting threads

// The workspace's folder "pictures" of 1,000 photographs of 1,024 x 768 as JPEG, the module
// registered in a registry of the run's own, and the service serving the workspace.
struct Bench {
  Bench() {
    const std::vector<BYTE> picture = bench::ImageFile(GUID_ContainerFormatJpeg, 1024, 768);
    fs::create_directories(pictures());
    for (int i = 0; i < kPictures; ++i) {
      std::ofstream(pictures() / ("photo " + std::to_string(i) + ".jpg"), std::ios::binary)
          .write(reinterpret_cast<const char*>(picture.data()),
                 static_cast<std::streamsize>(picture.size()));
    }
    bench::RegisterNamespaceIn(scratch.path());
    std::string failure;
    service = ServiceProcess::Start(scratch.path() / "ws", {"--security", "none"}, &failure);
    if (!service) {
      fprintf(stderr, "%s\n", failure.c_str());
      std::abort();
    }
  }

  fs::path pictures() const { return scratch.path() / "ws" / "pictures"; }
  fs::path out() const { return scratch.path() / "out"; }

  ScratchFolder scratch;
  std::unique_ptr<ServiceProcess> service;
  double anchor_images_per_second = 0;  // BM_LibraryDecodesTheFiles', once it ran
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// Times `make` (all 1,000 pictures) per iteration into a fresh output folder; answers the
// pictures per second.
template <typename Make>
double TimeFolders(benchmark::State& state, const Make& make) {
  Bench& bench = TheBench();
  const std::optional<double> seconds = bench::TimeRunsIntoFreshFolder(
      state, bench.out(), [&] { return make(bench); }, "the thumbnails failed");
  if (!seconds) return 0;
  const double rate = kPictures * static_cast<double>(state.iterations()) / *seconds;
  state.SetItemsProcessed(std::int64_t{kPictures} * static_cast<std::int64_t>(state.iterations()));
  state.counters["images_per_s"] = rate;
  return rate;
}

void BM_LibraryDecodesTheFiles(benchmark::State& state) {
  TheBench().anchor_images_per_second = TimeFolders(state, [](Bench& bench) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i; (i = next++) < kPictures;) {
          std::ifstream in(bench.pictures() / ("photo " + std::to_string(i) + ".jpg"),
                           std::ios::binary);
          const std::vector<BYTE> file{std::istreambuf_iterator<char>(in), {}};
          bench::Pixels pixels;
          bench::LibraryDecodeJpeg(file, pixels);
          benchmark::DoNotOptimize(pixels.get());
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    return true;
  });
}
BENCHMARK(BM_LibraryDecodesTheFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmulatorThumbnails(benchmark::State& state) {
  const double rate = TimeFolders(state, [](Bench& bench) {
    return bench::RunQuietly({TARN_SHELL_EMULATOR, "--endpoint", bench.service->url(),
                              "--security", "none", "thumbnail", "/pictures", "--size", "256",
                              "--output", bench.out().string()}) == 0;
  });
  const double anchor = TheBench().anchor_images_per_second;
  if (anchor > 0) state.counters["of_library"] = rate / anchor;
}
BENCHMARK(BM_EmulatorThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
