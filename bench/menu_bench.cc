// A context menu for a selection of 1,000 items, as the system makes it: one GetMenuItems call
// to tarn-data-source-service in its own process (fresh connection, Negotiate), whose answer
// here holds about 500 entries (the Send to menu lists one entry per folder at the top of the
// workspace), then the menu built from that answer in the shell's menu through the folder's
// IContextMenu, every entry's bitmap decoded.
//
//   BM_ContextMenuOf1000Items  call_ms: the call and the conversion of its answer;
//                              build_ms: building the menu from it; build_share: build_ms
//                              over call_ms, in percent (the goal: at most 10)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "folder/folder.h"
#include "framework/context_menu_object.h"
#include "platform/shell_types.h"
#include "server/conversions.h"
#include "server/testing/recording_server.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"

namespace {

namespace fs = std::filesystem;
namespace contract = RuvuvOdorazazavOD::contract;
using RuvuvOdorazazavOD::COrvikTarnEZMFCFolder;
using RuvuvOdorazazavOD::IServer;
using service::testing::AbsoluteList;
using service::testing::ChildList;
using service::testing::ScratchFolder;
using service::testing::ServiceClient;
using service::testing::ServiceProcess;
using Clock = std::chrono::steady_clock;

constexpr int kSelected = 1'000;
constexpr int kTopFolders = 490;

// The workspace (kTopFolders folders and "big" with kSelected files), the running service and
// the request for the menu of everything in "big"; all for the whole run.
struct Bench {
  Bench() {
    const fs::path root = scratch.path() / "ws";
    fs::create_directories(root / "big");
    for (int i = 0; i < kTopFolders; ++i)
      fs::create_directory(root / ("folder " + std::to_string(i)));
    for (int i = 0; i < kSelected; ++i)
      std::ofstream(root / "big" / ("document " + std::to_string(i) + ".txt")) << i;
    const fs::path users = scratch.path() / "users";
    std::ofstream(users) << "BENCH:bench:bench-password\n";
    setenv("NTLM_USER_FILE", users.c_str(), 1);
    std::string failure;
    process = ServiceProcess::Start(root, {"--ntlm-user-file", users.string()}, &failure);
    if (!process) {
      fprintf(stderr, "%s\n", failure.c_str());
      std::abort();
    }
    client = std::make_unique<ServiceClient>(process->url(), soap::SecurityMode::kNegotiate);

    contract::GetChildrenRequest listing;
    listing.idList = AbsoluteList({});
    listing.grfFlags = SHCONTF_FOLDERS;
    std::optional<contract::List<contract::ShellItemWcf>> top;
    if (client->Call(contract::kGetChildren, listing, &top) != S_OK) std::abort();
    contract::ShellItemWcf big;
    for (const auto& item : *top) {
      if (item && item->Name == u"big") big = *item;
    }
    listing.idList = AbsoluteList({big});
    listing.grfFlags = SHCONTF_NONFOLDERS;
    std::optional<contract::List<contract::ShellItemWcf>> files;
    if (client->Call(contract::kGetChildren, listing, &files) != S_OK) std::abort();
    request.folder = AbsoluteList({big});
    request.children.emplace();
    for (const auto& file : *files) request.children->emplace_back(ChildList(*file));
    request.maxMenuItemsAvailable = 0x7FFF;
  }

  ScratchFolder scratch;
  std::unique_ptr<ServiceProcess> process;
  std::unique_ptr<ServiceClient> client;
  contract::GetMenuItemsRequest request;
};

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void BM_ContextMenuOf1000Items(benchmark::State& state) {
  static Bench bench;
  // The shell's thread, where entries' bitmaps are decoded.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  RuvuvOdorazazavOD::testing::ScopedRecordingServer server;
  std::unique_ptr<COrvikTarnEZMFCFolder> folder(new COrvikTarnEZMFCFolder());
  std::vector<BYTE> junction(22, 0);
  junction[0] = 0x14;
  junction[2] = 0x1F;
  folder->InitializeRoot(reinterpret_cast<PCIDLIST_ABSOLUTE>(junction.data()));
  ComPtr<IContextMenu> handler;
  CreateContextMenuObject(folder.get(), {}, IID_IContextMenu,
                          reinterpret_cast<void**>(handler.ReleaseAndGetAddressOf()));

  Clock::duration calls{}, builds{};
  size_t entries = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::optional<contract::ShellGetMenuItemsResultWcf> reply;
    if (bench.client->Call(contract::kGetMenuItems, bench.request, &reply) != S_OK || !reply) {
      state.SkipWithError("GetMenuItems failed");
      break;
    }
    IServer::GetMenuItemsResult& answer = server->answers().menu;
    answer.Menu.clear();
    for (const auto& entry : *reply->Menu) {
      if (entry) RuvuvOdorazazavOD::FromWcf(*entry, &answer.Menu.emplace_back());
    }
    const Clock::time_point answered = Clock::now();
    const HMENU menu = CreatePopupMenu();
    const HRESULT hr = handler->QueryContextMenu(menu, 0, 1, 0x7FFF, CMF_NORMAL);
    builds += Clock::now() - answered;
    calls += answered - start;
    entries = static_cast<size_t>(hr & 0xFFFF);
    DestroyMenu(menu);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["call_ms"] = Milliseconds(calls) / iterations;
  state.counters["build_ms"] = Milliseconds(builds) / iterations;
  state.counters["build_share"] = 100.0 * Milliseconds(builds) / Milliseconds(calls);
  handler.Reset();
  folder.reset();
  CoUninitialize();
}
BENCHMARK(BM_ContextMenuOf1000Items)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
