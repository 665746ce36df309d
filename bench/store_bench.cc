// The workspace store listing a folder of 10,000 files: once the ids exist, and the first time,
// when every file gets its id; and a folder of 1,000 files in a workspace of 1,000 files beside
// the same in one of 100,000, whose items the store all knows (goal: within 10 %).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

// Argument: the workspace's files in all, in folders of 1,000.
void BM_ListFolderOf1000FilesInAWorkspaceOf(benchmark::State& state) {
  constexpr int kFolderFiles = 1'000;
  const BigFolder workspace(kFolderFiles, static_cast<int>(state.range(0)) / kFolderFiles - 1);
  std::unique_ptr<service::WorkspaceStore> store = OpenStore(workspace);
  const auto folders = store->ListChildren(store->Root()->id);
  if (!folders.ok()) std::abort();
  for (const service::Item& folder : folders.value()) {
    if (store->ListChildren(folder.id)->size() != kFolderFiles) std::abort();  // ids made here
  }
  const std::u16string folder = BigFolderId(*store);
  for (auto _ : state) {
    auto children = store->ListChildren(folder);
    benchmark::DoNotOptimize(children);
  }
  state.SetItemsProcessed(state.iterations() * kFolderFiles);
}
BENCHMARK(BM_ListFolderOf1000FilesInAWorkspaceOf)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
