// Item IDs on the paths the shell repeats for every row of a view: decoding a raw ID, reading
// an ID back into an item object, and building an item's absolute ID list eight levels deep.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "file/file.h"
#include "folder/folder.h"
#include "items/fv_item_id.h"

namespace {

using RuvuvOdorazazavOD::COrvikTarnEZMFCFile;
using RuvuvOdorazazavOD::COrvikTarnEZMFCFolder;
using RuvuvOdorazazavOD::FvItemId;
using RuvuvOdorazazavOD::ITEMDATA;

ITEMDATA TypicalFile() {
  ITEMDATA item(false, 0x37, u"4f1c2a9e-0b7d-4e55-9a1f-3c2d1e0f9a8b", u"Quarterly report 2026.docx",
                u"workspace/finance/reports/1234", 0, 0);
  item.IconIndex = -1;
  return item;
}

void BM_GetItemFromShell(benchmark::State& state) {
  const std::unique_ptr<COrvikTarnEZMFCFile> file(new COrvikTarnEZMFCFile(TypicalFile()));
  const std::unique_ptr<ITEMIDLIST> id = file->GetItemID();
  ITEMDATA item = RuvuvOdorazazavOD::DefaultItemData();
  for (auto _ : state) {
    benchmark::DoNotOptimize(FvItemId::GetItemFromShell(id.get(), item));
  }
}
BENCHMARK(BM_GetItemFromShell);

void BM_ChildFromItemID(benchmark::State& state) {
  const std::unique_ptr<COrvikTarnEZMFCFolder> root(new COrvikTarnEZMFCFolder());
  const std::unique_ptr<COrvikTarnEZMFCFile> file(new COrvikTarnEZMFCFile(TypicalFile()));
  const std::unique_ptr<ITEMIDLIST> id = file->GetItemID();
  const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(id.get()), ILGetSize(id.get()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(root->ChildFromItemID(bytes));
  }
}
BENCHMARK(BM_ChildFromItemID);

void BM_AbsoluteIDListEightDeep(benchmark::State& state) {
  std::vector<std::unique_ptr<COrvikTarnEZMFCFolder>> chain;
  chain.emplace_back(new COrvikTarnEZMFCFolder());
  std::vector<BYTE> root_list{0x14, 0x00, 0x1F, 0x50};
  root_list.resize(20, 0x22);
  root_list.insert(root_list.end(), {0x00, 0x00});
  chain.front()->InitializeRoot(reinterpret_cast<const ITEMIDLIST*>(root_list.data()));
  for (int depth = 1; depth < 8; ++depth) {
    ITEMDATA folder(false, 0x20000037, u"id", u"folder", u"tarn", 0, 0);
    chain.emplace_back(new COrvikTarnEZMFCFolder(folder));
    chain.back()->SetParent(chain[depth - 1].get());
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(chain.back()->GetAbsoluteIDList());
  }
}
BENCHMARK(BM_AbsoluteIDListEightDeep);

}  // namespace

BENCHMARK_MAIN();
