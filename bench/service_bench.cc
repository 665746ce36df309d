// The data-source service end to end, as the system calls it: each call a fresh connection
// with Negotiate (NTLM), to tarn-data-source-service running in its own process.
//
//   BM_GetChildrenOf10000Files  one listing of a folder of 10,000 files
//   BM_PingsFrom8Clients        1,000 Pings, 8 clients at once
//   BM_PingBesideACrowd         a Ping's time and the service's resident memory, first alone,
//                               then while 1,000 idle sessions, 100 clients sending a byte a
//                               second and 100 that never finish signing in hold connections
//   BM_NegotiatePingsFrom1And16Clients
//                               Pings per second from one client, then from 16 at once
//   BM_MemoryOver100000NegotiatePings
//                               the service's resident memory after 1,000 Pings and after
//                               100,000 (goal: within 10 MiB)
//
//   BM_GetChildrenOf1000From16Clients
//                               without security: 16 clients at once listing a folder of 1,000
//                               files, calls per second and the 50th and 99th percentile latency
//   BM_GetChildrenAsTheWorkspaceGrows
//                               without security: one client's time per listing of that folder
//                               from a workspace of 1,000 files and from one of 100,000, the two
//                               services in turn (goal: within 10 %)
//
// The first two report calls per second and the service's peak resident memory so far
// (peak_rss_MiB).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell_types.h"
#include "service/testing/crowd.h"
#include "service/testing/large_folder.h"

namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using service::testing::AbsoluteList;
using service::testing::ServiceClient;

constexpr int kFiles = 10'000;
constexpr int kPings = 1'000;
constexpr int kClients = 8;

// The large folder's service for the whole run.
struct Bench : service::testing::LargeFolderService {
  Bench() : LargeFolderService(kFiles) {}

  // VmHWM (peak) or VmRSS (now) of the service process.
  double MiB(const std::string& field = "VmHWM:") const {
    std::ifstream status("/proc/" + std::to_string(process->pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024;
    }
    return 0;
  }
};

Bench& Shared() {
  static Bench bench;
  return bench;
}

void BM_GetChildrenOf10000Files(benchmark::State& state) {
  Bench& bench = Shared();
  contract::GetChildrenRequest request;
  request.idList = AbsoluteList({bench.big});
  request.grfFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
  for (auto _ : state) {
    std::optional<contract::List<contract::ShellItemWcf>> children;
    if (bench.client->Call(contract::kGetChildren, request, &children) != S_OK ||
        children->size() != kFiles) {
      state.SkipWithError("GetChildren failed");
      break;
    }
  }
  state.counters["calls_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = bench.MiB();
}
BENCHMARK(BM_GetChildrenOf10000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PingsFrom8Clients(benchmark::State& state) {
  Bench& bench = Shared();
  std::atomic<int> failures = 0;
  for (auto _ : state) {
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        contract::NoResult none;
        for (int i = 0; i < kPings / kClients; ++i) {
          if (bench.client->Call(contract::kPing, {}, &none) != S_OK) ++failures;
        }
      });
    }
    for (std::thread& client : clients) client.join();
  }
  if (failures != 0) state.SkipWithError("a Ping failed");
  state.counters["calls_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPings, benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = bench.MiB();
}
BENCHMARK(BM_PingsFrom8Clients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The mean time of `count` Pings, each on a fresh connection, in milliseconds; negative when one
// fails.
double MeanPingMs(const ServiceClient& client, int count) {
  contract::NoResult none;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (client.Call(contract::kPing, {}, &none) != S_OK) return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
             .count() /
         count;
}

void BM_PingBesideACrowd(benchmark::State& state) {
  constexpr int kSample = 500;
  Bench& bench = Shared();
  for (auto _ : state) {
    const double alone_ms = MeanPingMs(*bench.client, kSample);
    const double alone_rss = bench.MiB("VmRSS:");
    std::string failure;
    std::unique_ptr<service::testing::Crowd> crowd = service::testing::Crowd::Gather(
        bench.process->url(), soap::SecurityMode::kNegotiate, {}, &failure);
    if (!crowd) {
      state.SkipWithError(failure.c_str());
      break;
    }
    const double crowded_ms = MeanPingMs(*bench.client, kSample);
    if (alone_ms < 0 || crowded_ms < 0) {
      state.SkipWithError("a Ping failed");
      break;
    }
    state.counters["alone_ms"] = alone_ms;
    state.counters["crowded_ms"] = crowded_ms;
    state.counters["crowded_per_alone"] = crowded_ms / alone_ms;
    state.counters["alone_rss_MiB"] = alone_rss;
    state.counters["crowded_rss_MiB"] = bench.MiB("VmRSS:");
    state.counters["crowd"] = static_cast<double>(crowd->connections());
  }
}
BENCHMARK(BM_PingBesideACrowd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Pings per second from `clients` threads at once, `total` in all; negative when one fails.
double PingsPerSecond(const ServiceClient& client, int clients, int total) {
  std::atomic<bool> failed = false;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      contract::NoResult none;
      for (int i = 0; i < total / clients; ++i) {
        if (client.Call(contract::kPing, {}, &none) != S_OK) failed = true;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return failed ? -1 : total / seconds;
}

void BM_NegotiatePingsFrom1And16Clients(benchmark::State& state) {
  Bench& bench = Shared();
  for (auto _ : state) {
    const double one = PingsPerSecond(*bench.client, 1, 1'000);
    const double sixteen = PingsPerSecond(*bench.client, 16, 4'000);
    if (one < 0 || sixteen < 0) {
      state.SkipWithError("a Ping failed");
      break;
    }
    state.counters["one_client_per_s"] = one;
    state.counters["16_clients_per_s"] = sixteen;
    state.counters["speedup"] = sixteen / one;
    state.counters["nproc"] = std::thread::hardware_concurrency();
  }
}
BENCHMARK(BM_NegotiatePingsFrom1And16Clients)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_MemoryOver100000NegotiatePings(benchmark::State& state) {
  Bench& bench = Shared();
  for (auto _ : state) {
    if (PingsPerSecond(*bench.client, 16, 1'000) < 0) {
      state.SkipWithError("a Ping failed");
      break;
    }
    const double after_1000 = bench.MiB("VmRSS:");
    if (PingsPerSecond(*bench.client, 16, 99'000) < 0) {
      state.SkipWithError("a Ping failed");
      break;
    }
    state.counters["rss_after_1000_MiB"] = after_1000;
    state.counters["rss_after_100000_MiB"] = bench.MiB("VmRSS:");
    state.counters["growth_MiB"] = bench.MiB("VmRSS:") - after_1000;
  }
}
BENCHMARK(BM_MemoryOver100000NegotiatePings)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A folder "big" of 1,000 files from a service without security, in a workspace that grows.
constexpr int kFolderFiles = 1'000;
constexpr int kGrownFiles = 100'000;

struct PlainBench : service::testing::LargeFolderService {
  PlainBench() : LargeFolderService(kFolderFiles, soap::SecurityMode::kNone) {
    listing.idList = AbsoluteList({big});
    listing.grfFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
  }

  // Adds folders of kFolderFiles files beside "big" until the workspace holds `total` files,
  // and lists each once, so that the service's store holds every item.
  bool GrowTo(int total) {
    for (; files < total; files += kFolderFiles) {
      const std::filesystem::path folder = workspace() / ("more " + std::to_string(files));
      std::filesystem::create_directory(folder);
      for (int i = 0; i < kFolderFiles; ++i)
        std::ofstream(folder / ("document " + std::to_string(i) + ".txt")) << i;
    }
    sync();  // so that writing the files back to disk does not slow what is timed
    std::optional<contract::List<contract::ShellItemWcf>> folders;
    contract::GetChildrenRequest request;
    request.idList = AbsoluteList({});
    request.grfFlags = SHCONTF_FOLDERS;
    if (client->Call(contract::kGetChildren, request, &folders) != S_OK || !folders) return false;
    for (const auto& folder : *folders) {
      std::optional<contract::List<contract::ShellItemWcf>> children;
      request.idList = AbsoluteList({*folder});
      request.grfFlags = SHCONTF_NONFOLDERS;
      if (client->Call(contract::kGetChildren, request, &children) != S_OK) return false;
    }
    return true;
  }

  contract::GetChildrenRequest listing;
  int files = kFolderFiles;
};

PlainBench& Plain() {
  static PlainBench bench;
  return bench;
}

// Another such service, whose workspace holds kGrownFiles files.
PlainBench& Grown() {
  static PlainBench bench;
  static const bool grown = bench.GrowTo(kGrownFiles);
  if (!grown) std::abort();
  return bench;
}

// One listing of "big", in milliseconds; none when it fails.
std::optional<double> TimedListing(const PlainBench& bench) {
  using Clock = std::chrono::steady_clock;
  std::optional<contract::List<contract::ShellItemWcf>> children;
  const Clock::time_point asked = Clock::now();
  if (bench.client->Call(contract::kGetChildren, bench.listing, &children) != S_OK || !children ||
      children->size() != kFolderFiles)
    return std::nullopt;
  return std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
}

// The time below which `share` of `times` lie.
double Percentile(std::vector<double> times, double share) {
  std::sort(times.begin(), times.end());
  return times[static_cast<size_t>(share * static_cast<double>(times.size() - 1))];
}

struct Latencies {
  double calls_per_second = 0;
  double p50_ms = 0;
  double p99_ms = 0;
};

// `calls` listings of "big" from `clients` threads at once, each timed; none when one fails.
std::optional<Latencies> ListFromClients(const PlainBench& bench, int clients, int calls) {
  std::vector<std::vector<double>> times(clients);
  std::atomic<bool> failed = false;
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        for (int i = 0; i < calls / clients && !failed; ++i) {
          const std::optional<double> ms = TimedListing(bench);
          if (!ms) failed = true;
          times[c].push_back(ms.value_or(0));
        }
      });
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) return std::nullopt;
  std::vector<double> all;
  for (const std::vector<double>& each : times) all.insert(all.end(), each.begin(), each.end());
  return Latencies{static_cast<double>(all.size()) / seconds, Percentile(all, 0.50),
                   Percentile(all, 0.99)};
}

void BM_GetChildrenOf1000From16Clients(benchmark::State& state) {
  PlainBench& bench = Plain();
  for (auto _ : state) {
    const std::optional<Latencies> measured = ListFromClients(bench, 16, 3'200);
    if (!measured) {
      state.SkipWithError("GetChildren failed");
      break;
    }
    state.counters["calls_per_s"] = measured->calls_per_second;
    state.counters["p50_ms"] = measured->p50_ms;
    state.counters["p99_ms"] = measured->p99_ms;
    state.counters["nproc"] = std::thread::hardware_concurrency();
  }
}
BENCHMARK(BM_GetChildrenOf1000From16Clients)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The two services take turns, call by call, so that the load of the machine weighs on both
// alike; each reports its median call.
void BM_GetChildrenAsTheWorkspaceGrows(benchmark::State& state) {
  constexpr int kCalls = 300;
  PlainBench& small = Plain();
  PlainBench& grown = Grown();
  for (auto _ : state) {
    std::vector<double> small_ms, grown_ms;
    for (int i = 0; i < kCalls; ++i) {
      const std::optional<double> one = TimedListing(small);
      const std::optional<double> other = TimedListing(grown);
      if (!one || !other) {
        state.SkipWithError("GetChildren failed");
        return;
      }
      small_ms.push_back(*one);
      grown_ms.push_back(*other);
    }
    state.counters["ms_at_1000_files"] = Percentile(small_ms, 0.5);
    state.counters["ms_at_100000_files"] = Percentile(grown_ms, 0.5);
    state.counters["grown_per_small"] = Percentile(grown_ms, 0.5) / Percentile(small_ms, 0.5);
  }
}
BENCHMARK(BM_GetChildrenAsTheWorkspaceGrows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
