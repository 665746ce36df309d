// The workspace store listing a folder of 10,000 files: once the ids exist, and the first time,
// when every file gets its id.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "service/store/workspace_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10'000;

// A workspace whose folder "big" holds kFiles small files; removed at exit.
class BigFolder {
 public:
  BigFolder() {
    std::string pattern = fs::temp_directory_path() / "tarn-store-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    fs::create_directory(root_ / "big");
    for (int i = 0; i < kFiles; ++i) {
      std::ofstream(root_ / "big" / ("document " + std::to_string(i) + ".txt")) << i;
    }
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

std::unique_ptr<service::WorkspaceStore> OpenStore() {
  auto store = service::WorkspaceStore::Open(Workspace().root());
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

}  // namespace

BENCHMARK_MAIN();
