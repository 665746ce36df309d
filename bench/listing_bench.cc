// A large folder listed in the shell emulator, end to end: tarn-shell-emulator ls hosting the
// registered module, against tarn-data-source-service in its own process, each call on a fresh
// connection with Negotiate (NTLM).
//
//   BM_ListingOf10000Files     one `ls /big` of 10,000 files in a new emulator process, beside
//                              the one GetChildren call of the same folder alone, timed in the
//                              same run
//   BM_MemoryOf100000Items     the emulator's peak resident memory listing 100,000 files, beside
//                              its peak listing the root (one folder) in the same run
//
// The first reports both times and their ratio (the goal: at most 2), and how often the listing
// asked the service about the folder (the goal: one GetChildren, one OnNewItemPidls and one
// GetColumnValues) and in all. The second reports the memory per item beyond the item's record
// (the bytes of the ID the module makes of it; the goal: at most 1 KB) and the record's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/archive.h"
#include "hosted_programs.h"
#include "items/item_payload.h"
#include "platform/shell_types.h"
#include "server/conversions.h"
#include "service/testing/large_folder.h"

namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using service::testing::AbsoluteList;
using service::testing::LargeFolderService;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The large folder's service, and the registry of the run with the module registered and the
// service's address.
struct Bench : LargeFolderService {
  explicit Bench(int files) : LargeFolderService(files) {
    bench::RegisterNamespaceIn(scratch.path());
    std::ofstream(scratch.path() / "user.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_CURRENT_USER\\Software\\Venmark\\Tarn]\n"
        << "\"ShellServiceEndpoint\"=\"" << process->url() << "\"\n";
  }
};

contract::GetChildrenRequest ChildrenOfBig(const Bench& bench) {
  contract::GetChildrenRequest request;
  request.idList = AbsoluteList({bench.big});
  request.grfFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
  return request;
}

// The largest peak resident memory of the children this process has waited for, in bytes:
// measured right after a run larger than every earlier one, it is that run's. The memory's
// benchmark is registered first, so that no larger listing has run before its own.
double LargestChildPeak() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024;
}

// The bytes of the IDs the module makes of the records: what the view keeps of each item.
double RecordBytes(const contract::List<contract::ShellItemWcf>& children) {
  double bytes = 0;
  for (const std::optional<contract::ShellItemWcf>& child : children) {
    RuvuvOdorazazavOD::ITEMDATA record = RuvuvOdorazazavOD::DefaultItemData();
    if (!child || FAILED(RuvuvOdorazazavOD::FromWcf(*child, &record))) continue;
    std::vector<BYTE> payload;
    CArchive storing(&payload);
    RuvuvOdorazazavOD::WriteItemPayload(storing, RuvuvOdorazazavOD::kItemKindFile, record);
    bytes += static_cast<double>(payload.size() + sizeof(USHORT) * 2);  // its size, the end mark
  }
  return bytes;
}

void BM_MemoryOf100000Items(benchmark::State& state) {
  constexpr int kFiles = 100'000;
  Bench bench(kFiles);
  // A child's peak counts the pages it shared with this process before it ran its program:
  // both listings run while this process is still small, before it lists the folder itself.
  double root_peak = 0;
  double listing_peak = 0;
  for (auto _ : state) {
    if (bench::RunQuietly({TARN_SHELL_EMULATOR, "ls", "/"}) != 0) {
      state.SkipWithError("the root's listing failed");
      return;
    }
    root_peak = LargestChildPeak();
    if (bench::RunQuietly({TARN_SHELL_EMULATOR, "ls", "/big"}) != 0) {
      state.SkipWithError("the listing failed");
      return;
    }
    listing_peak = LargestChildPeak();
  }
  std::optional<contract::List<contract::ShellItemWcf>> children;
  if (bench.client->Call(contract::kGetChildren, ChildrenOfBig(bench), &children) != S_OK ||
      children->size() != kFiles) {
    state.SkipWithError("GetChildren failed");
    return;
  }
  const double record_bytes = RecordBytes(*children) / kFiles;
  const double per_item = (listing_peak - root_peak) / kFiles;
  state.counters["root_peak_MiB"] = root_peak / (1 << 20);
  state.counters["listing_peak_MiB"] = listing_peak / (1 << 20);
  state.counters["record_bytes"] = record_bytes;
  state.counters["bytes_per_item_beyond_record"] = per_item - record_bytes;
  state.counters["ratio_to_1KB"] = (per_item - record_bytes) / 1024;
}
BENCHMARK(BM_MemoryOf100000Items)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ListingOf10000Files(benchmark::State& state) {
  constexpr int kFiles = 10'000;
  Bench bench(kFiles);
  const contract::GetChildrenRequest request = ChildrenOfBig(bench);
  double listing_ms = 0;
  double get_children_ms = 0;
  std::map<std::string, int> calls;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    std::optional<contract::List<contract::ShellItemWcf>> children;
    if (bench.client->Call(contract::kGetChildren, request, &children) != S_OK ||
        children->size() != kFiles) {
      state.SkipWithError("GetChildren failed");
      break;
    }
    get_children_ms += MillisecondsSince(start);

    const std::size_t logged = bench.process->Log().size();
    start = Clock::now();
    if (bench::RunQuietly({TARN_SHELL_EMULATOR, "ls", "/big"}) != 0) {
      state.SkipWithError("the listing failed");
      break;
    }
    listing_ms += MillisecondsSince(start);
    // The service writes its log lines as it answers; the last one may still be on its way.
    bench.process->WaitForLog("GetSaveDialogWordList", std::chrono::seconds(5));
    calls = bench.process->CallsLogged(logged);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["listing_ms"] = listing_ms / iterations;
  state.counters["GetChildren_alone_ms"] = get_children_ms / iterations;
  state.counters["ratio"] = listing_ms / get_children_ms;
  int all = 0;
  for (const auto& [operation, count] : calls) all += count;
  state.counters["calls"] = all;
  // The root is listed once on the way to /big: each of these is one for /big.
  state.counters["GetChildren"] = calls["GetChildren"] - 1;
  state.counters["OnNewItemPidls"] = calls["OnNewItemPidls"] - 1;
  state.counters["GetColumnValues"] = calls["GetColumnValues"];
}
BENCHMARK(BM_ListingOf10000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);


}  // namespace

BENCHMARK_MAIN();
