// Copying out of the namespace as a user copies: `tarn-shell-emulator cp` of a folder of 1,000
// files totalling 1 GB into a local folder, beside `cp -r` of the same files on the same disk,
// the page cache warm; and a drag over a namespace folder.
//
//   BM_LocalCp                 cp -r of the folder out of the workspace: the anchor
//   BM_CopyOutWithoutSecurity  the emulator's cp from the service without transport security
//   BM_CopyOutWithNegotiate    the same with Negotiate: every call a fresh connection and
//                              handshake
//   BM_DragOverMovement        one reported movement of a drag over a folder: one DragOver
//                              call, as the module makes it, with and without Negotiate
//
// Goal: without security the copy reaches at least 80 % of the anchor's throughput. Each copy
// reports its MB_per_s and of_cp, its throughput over the anchor's measured in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosted_programs.h"
#include "platform/shell_types.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"

namespace {

namespace fs = std::filesystem;
namespace contract = RuvuvOdorazazavOD::contract;
using service::testing::AbsoluteList;
using service::testing::ChildList;
using service::testing::ScratchFolder;
using service::testing::ServiceClient;
using service::testing::ServiceProcess;

constexpr int kFiles = 1'000;
constexpr std::size_t kFileBytes = 1'000'000;
constexpr double kTotalBytes = double{kFiles} * kFileBytes;

// The workspace with its folder "big", the module registered in a registry of the run's own,
// and the service serving it twice: without security and with Negotiate.
struct Bench {
  Bench() {
    const fs::path root = workspace();
    fs::create_directories(root / "big");
    std::string content(kFileBytes, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
      content[i] = static_cast<char>(i * 7 + i / 251);
    for (int i = 0; i < kFiles; ++i)
      std::ofstream(root / "big" / ("document " + std::to_string(i) + ".bin"), std::ios::binary)
          << content;
    const fs::path users = scratch.path() / "users";
    std::ofstream(users) << "BENCH:bench:bench-password\n";
    setenv("NTLM_USER_FILE", users.c_str(), 1);
    fs::permissions(users, fs::perms::owner_read | fs::perms::owner_write);
    bench::RegisterNamespaceIn(scratch.path());
  }

  // The service serving the workspace with Negotiate or without security; one store serves a
  // workspace at a time, so the other one stops first.
  const ServiceProcess& Serve(bool secured) {
    if (!service || secured != secured_) {
      service.reset();
      std::string failure;
      const fs::path users = scratch.path() / "users";
      service = secured ? ServiceProcess::Start(workspace(), {"--ntlm-user-file", users.string()},
                                                &failure)
                        : ServiceProcess::Start(workspace(), {"--security", "none"}, &failure);
      if (!service) {
        fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
      }
      secured_ = secured;
    }
    return *service;
  }

  fs::path workspace() const { return scratch.path() / "ws"; }
  fs::path out() const { return scratch.path() / "out"; }

  ScratchFolder scratch;
  std::unique_ptr<ServiceProcess> service;
  bool secured_ = false;
  double anchor_bytes_per_second = 0;  // BM_LocalCp's, once it ran
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// Times `copy` into a fresh output folder per iteration; answers the bytes per second.
template <typename Copy>
double TimeCopies(benchmark::State& state, const Copy& copy) {
  Bench& bench = TheBench();
  const std::optional<double> seconds = bench::TimeRunsIntoFreshFolder(
      state, bench.out(), [&] { return copy(bench) == 0; }, "the copy failed");
  if (!seconds) return 0;
  const double rate = kTotalBytes * static_cast<double>(state.iterations()) / *seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(kTotalBytes) *
                          static_cast<std::int64_t>(state.iterations()));
  state.counters["MB_per_s"] = rate / 1e6;
  return rate;
}

void BM_LocalCp(benchmark::State& state) {
  // The files were just written, so the page cache holds them for every copy alike.
  Bench& bench = TheBench();
  bench.anchor_bytes_per_second = TimeCopies(state, [](Bench& b) {
    return bench::RunQuietly({"cp", "-r", (b.workspace() / "big").string(), b.out().string()});
  });
}

void CopyOut(benchmark::State& state, bool secured) {
  const ServiceProcess& service = TheBench().Serve(secured);
  const char* security = secured ? "negotiate" : "none";
  const double rate = TimeCopies(state, [&](Bench& b) {
    return bench::RunQuietly({TARN_SHELL_EMULATOR, "--endpoint", service.url(), "--security",
                              security, "cp", "/big", b.out().string()});
  });
  const double anchor = TheBench().anchor_bytes_per_second;
  if (anchor > 0) state.counters["of_cp"] = rate / anchor;
}

void BM_CopyOutWithoutSecurity(benchmark::State& state) {
  CopyOut(state, false);
}

void BM_CopyOutWithNegotiate(benchmark::State& state) {
  CopyOut(state, true);
}

// A DragOver of one of the workspace's own files over the folder "big", carrying what the
// module reads from the item's data object.
void BM_DragOverMovement(benchmark::State& state) {
  Bench& bench = TheBench();
  const bool secured = state.range(0) != 0;
  const ServiceClient client(bench.Serve(secured).url(),
                             secured ? soap::SecurityMode::kNegotiate : soap::SecurityMode::kNone);
  std::optional<contract::List<contract::ShellItemWcf>> children;
  contract::GetChildrenRequest listing;
  listing.idList = AbsoluteList({});
  listing.grfFlags = SHCONTF_FOLDERS;
  if (client.Call(contract::kGetChildren, listing, &children) != S_OK || !children ||
      children->empty()) {
    state.SkipWithError("the workspace lists no folder");
    return;
  }
  const contract::ShellItemWcf big = *children->front();
  contract::DragRequest drag;
  drag.folder = AbsoluteList({big});
  drag.child = ChildList(big);
  drag.e.emplace();
  drag.e->AllowedEffect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  drag.e->KeyState = MK_LBUTTON;
  drag.e->Data.emplace();
  drag.e->Data->HDROPData.emplace();
  drag.e->Data->HDROPData->emplace_back(
      u"Z:" + fs::path(bench.workspace() / "big" / "document 0.bin").u16string());
  for (auto _ : state) {
    UINT effect = 0;
    if (client.Call(contract::kDragOver, drag, &effect) != S_OK) {
      state.SkipWithError("DragOver failed");
      return;
    }
    benchmark::DoNotOptimize(effect);
  }
  state.SetLabel(secured ? "Negotiate" : "no security");
}

BENCHMARK(BM_LocalCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyOutWithoutSecurity)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CopyOutWithNegotiate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DragOverMovement)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
