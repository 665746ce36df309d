// The column value cache, as the details view reads it: every value of a listed folder found
// again, from several threads at once, and what the cache holds for a whole folder.
//
//   BM_CacheHits             lookups of cached values (10,000 items x 6 columns), on 1 and 8
//                            threads; the goal is 5 million a second over 8 threads, reported
//                            with the processors the machine has (nproc)
//   BM_MemoryOf10000Items    the heap the cache holds after one prefetch of 6 columns for
//                            10,000 items, per value and in all
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "columns/value_cache.h"
#include "folder/folder.h"
#include "framework/item_id.h"
#include "items/item_payload.h"
#include "module/host_tests.h"
#include "platform/module.h"
#include "platform/property_keys.h"
#include "platform/text.h"
#include "server/testing/recording_server.h"

namespace {

namespace cache = RuvuvOdorazazavOD::Server::Cache;
using RuvuvOdorazazavOD::COrvikTarnEZMFCFolder;
using RuvuvOdorazazavOD::IServer;
using RuvuvOdorazazavOD::ITEMDATA;
using OwnedIDList = std::unique_ptr<ITEMIDLIST>;

constexpr int kItems = 10'000;
constexpr PROPERTYKEY kColumns[] = {
    PKEY_Size,  PKEY_DateModified, PKEY_ItemTypeText, PKEY_Title,
    PKEY_Author, PKEY_Status,
};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

OwnedIDList ItemId(const std::u16string& name, BYTE kind) {
  std::vector<BYTE> payload;
  CArchive storing(&payload);
  RuvuvOdorazazavOD::WriteItemPayload(storing, kind,
                                      ITEMDATA(false, 0, u"id-" + name, name, u"", 0, 0));
  return WrapItemPayload(payload);
}

// A view showing the six columns.
class Columns : public IColumnManager {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetColumnInfo(REFPROPERTYKEY, const CM_COLUMNINFO*) override { return E_NOTIMPL; }
  HRESULT GetColumnInfo(REFPROPERTYKEY, CM_COLUMNINFO* info) override {
    info->dwState = CM_STATE_VISIBLE;
    info->wszName[0] = u'c';
    info->wszName[1] = u'\0';
    return S_OK;
  }
  HRESULT GetColumnCount(CM_ENUM_FLAGS, UINT* count) override {
    *count = kColumnCount;
    return S_OK;
  }
  HRESULT GetColumns(CM_ENUM_FLAGS, PROPERTYKEY* keys, UINT count) override {
    for (UINT i = 0; i < count; ++i) keys[i] = kColumns[i];
    return S_OK;
  }
  HRESULT SetColumns(const PROPERTYKEY*, UINT) override { return E_NOTIMPL; }
};

// A folder below the root with kItems children whose six values are cached, as one listing
// leaves them; the service is the recording stand-in.
struct Folder {
  Folder() {
    platform::SetHostExecutablePath(u"C:\\Windows\\explorer.exe");
    static const BYTE junction[] = {0x06, 0x00, 0x1F, 0x50, 0xAA, 0xBB, 0x00, 0x00};
    const OwnedIDList folder_id = ItemId(u"big", RuvuvOdorazazavOD::kItemKindFolder);
    folder.reset(ILCombine(reinterpret_cast<PCIDLIST_ABSOLUTE>(junction), folder_id.get()));
    std::vector<IServer::GetPropertiesResult>& replies = server->answers().column_values;
    for (int i = 0; i < kItems; ++i) {
      const std::u16string name = u"document " + platform::Utf8ToUtf16(std::to_string(i)) + u".txt";
      children.push_back(ItemId(name, RuvuvOdorazazavOD::kItemKindFile));
      IServer::GetPropertiesResult& reply = replies.emplace_back();
      reply.Item.Name = name;
      for (const PROPERTYKEY& key : kColumns) {
        IServer::GetPropertiesResult::PropertyValue& value = reply.Values.emplace_back();
        value.Key = key;
        value.Value.vt = VT_BSTR;
        value.Value.bstrVal = SysAllocString(u"a value of some twenty");
        value.DisplayValue = std::make_shared<const std::u16string>(u"a value of some twenty");
      }
    }
    for (const OwnedIDList& child : children) ids.push_back(child.get());
    Columns view;
    cache::RememberVisibleColumns(folder.get(), &view);
  }

  // Fills the cache; the heap its values take, which emptying the folder gives back (the
  // recording service keeps what it was asked, so the heap before the prefetch would count
  // that too).
  size_t Prefetch() {
    cache::PrefetchColumnValues(COrvikTarnEZMFCFolder::guid, folder.get(), ids);
    const size_t full = mallinfo2().uordblks;
    cache::ClearFolderValues(COrvikTarnEZMFCFolder::guid, folder.get());
    const size_t emptied = mallinfo2().uordblks;
    cache::PrefetchColumnValues(COrvikTarnEZMFCFolder::guid, folder.get(), ids);
    return full - emptied;
  }

  RuvuvOdorazazavOD::testing::ScopedRecordingServer server;
  OwnedIDList folder;
  std::vector<OwnedIDList> children;
  std::vector<PCUITEMID_CHILD> ids;
};

Folder& Shared() {
  static Folder folder;
  return folder;
}

void BM_CacheHits(benchmark::State& state) {
  Folder& folder = Shared();
  if (state.thread_index() == 0) folder.Prefetch();
  size_t i = static_cast<size_t>(state.thread_index()) * 7919;
  for (auto _ : state) {
    cache::CachedValue value;
    const size_t item = i % kItems;
    if (cache::GetColumnValue(COrvikTarnEZMFCFolder::guid, folder.folder.get(), folder.ids[item],
                              kColumns[i % kColumnCount], value) != S_OK) {
      state.SkipWithError("a value was not cached");
      break;
    }
    ++i;
  }
  state.counters["lookups_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["nproc"] = benchmark::Counter(std::thread::hardware_concurrency(),
                                               benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_CacheHits)->Threads(1)->Threads(8)->UseRealTime();

void BM_MemoryOf10000Items(benchmark::State& state) {
  Folder& folder = Shared();
  size_t bytes = 0;
  for (auto _ : state) bytes = folder.Prefetch();
  state.counters["cache_MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["bytes_per_value"] = static_cast<double>(bytes) / (kItems * kColumnCount);
}
BENCHMARK(BM_MemoryOf10000Items)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
