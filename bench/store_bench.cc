// The workspace store listing a folder of 10,000 files: once the ids exist, and the first time,
// when every file gets its id; and a folder of 1,000 files from a workspace of 1,000 files and
// from one of 100,000, whose items the store all knows, in turn (goal: within 10 %).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "service/store/workspace_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10'000;

// A workspace whose folder "big" holds `files` small files, and `folders` more folders beside
// it holding as many each; removed at exit.
class BigFolder {
 public:
  explicit BigFolder(int files = kFiles, int folders = 0) {
    std::string pattern = fs::temp_directory_path() / "tarn-store-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    for (int f = 0; f <= folders; ++f) {
      const fs::path folder = root_ / (f == 0 ? "big" : "more " + std::to_string(f));
      fs::create_directory(folder);
      for (int i = 0; i < files; ++i)
        std::ofstream(folder / ("document " + std::to_string(i) + ".txt")) << i;
    }
    sync();  // so that writing the files back to disk does not slow what is timed
  }
  ~BigFolder() { fs::remove_all(root_); }

  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

const BigFolder& Workspace() {
  static const BigFolder folder;
  return folder;
}

std::unique_ptr<service::WorkspaceStore> OpenStore(const BigFolder& workspace = Workspace()) {
  auto store = service::WorkspaceStore::Open(workspace.root());
  if (!store.ok()) std::abort();
  return std::move(store).value();
}

std::u16string BigFolderId(service::WorkspaceStore& store) {
  const std::vector<std::u16string> path = {u"big"};
  return store.FindByPath(path)->id;
}

void BM_ListFolderOf10000Files(benchmark::State& state) {
  std::unique_ptr<service::WorkspaceStore> store = OpenStore();
  const std::u16string folder = BigFolderId(*store);
  if (store->ListChildren(folder)->size() != kFiles) std::abort();  // ids made here
  for (auto _ : state) {
    auto children = store->ListChildren(folder);
    benchmark::DoNotOptimize(children);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ListFolderOf10000Files)->Unit(benchmark::kMillisecond);

void BM_FirstListingOf10000Files(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(Workspace().root() / ".tarn");
    std::unique_ptr<service::WorkspaceStore> store = OpenStore();
    const std::u16string folder = BigFolderId(*store);
    state.ResumeTiming();
    auto children = store->ListChildren(folder);
    benchmark::DoNotOptimize(children);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FirstListingOf10000Files)->Unit(benchmark::kMillisecond);

// A store of a workspace whose folders hold 1,000 files each, every item known to it, and its
// folder "big".
struct KnownWorkspace {
  static constexpr int kFolderFiles = 1'000;

  explicit KnownWorkspace(int files)
      : workspace(kFolderFiles, files / kFolderFiles - 1), store(OpenStore(workspace)) {
    const auto folders = store->ListChildren(store->Root()->id);
    if (!folders.ok()) std::abort();
    for (const service::Item& folder : folders.value()) {
      if (store->ListChildren(folder.id)->size() != kFolderFiles) std::abort();  // ids made here
    }
    big = BigFolderId(*store);
  }

  // One listing of "big", in milliseconds.
  double TimedListing() {
    const auto start = std::chrono::steady_clock::now();
    auto children = store->ListChildren(big);
    benchmark::DoNotOptimize(children);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }

  const BigFolder workspace;
  std::unique_ptr<service::WorkspaceStore> store;
  std::u16string big;
};

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The two stores take turns, listing by listing, so that the load of the machine weighs on both
// alike; each reports its median listing.
void BM_ListFolderOf1000FilesAsTheWorkspaceGrows(benchmark::State& state) {
  constexpr int kListings = 200;
  KnownWorkspace small(1'000);
  KnownWorkspace grown(100'000);
  for (auto _ : state) {
    std::vector<double> small_ms, grown_ms;
    for (int i = 0; i < kListings; ++i) {
      small_ms.push_back(small.TimedListing());
      grown_ms.push_back(grown.TimedListing());
    }
    state.counters["ms_at_1000_files"] = Median(small_ms);
    state.counters["ms_at_100000_files"] = Median(grown_ms);
    state.counters["grown_per_small"] = Median(grown_ms) / Median(small_ms);
  }
}
BENCHMARK(BM_ListFolderOf1000FilesAsTheWorkspaceGrows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
