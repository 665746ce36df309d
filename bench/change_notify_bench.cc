// Change notification between processes, as the service's announcements reach the shells of
// its user:
//
//   BM_PipeRoundTrip           the floor: one byte to another process and one back, over a
//                              pipe, which any cross-process delivery pays at least
//   BM_AnnouncementToDroppedValue
//                              SHChangeNotify(SHCNE_UPDATEITEM) in this process until a view's
//                              watcher in another process has dropped the item's cached values
//                              (told back over a pipe, so it carries the floor once): median and
//                              99th percentile
//   BM_TenProcessesAtTenThousandPerSecond
//                              10,000 announcements in one second, paced evenly, to 10 processes
//                              that each register for the folder: how many each received, and
//                              how far each one's resident memory grew over the second half
//
// Goals: a median of at most 5 ms from announcement to dropped value; no announcement lost and
// no growth of memory at 10,000 a second to 10 processes. Each figure is printed beside its
// floor from the same run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "columns/value_cache.h"
#include "folder/folder.h"
#include "notify/change_notify_app.h"
#include "platform/change_notify.h"
#include "platform/testing/private_notification_folder.h"
#include "service/testing/service_client.h"

namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using Clock = std::chrono::steady_clock;

constexpr UINT kCountedMessage = WM_USER + 1;
constexpr int kProcesses = 10;
constexpr int kAnnouncements = 10'000;
constexpr double kGoalMilliseconds = 5.0;

// The processes of this benchmark announce to each other only.
const std::string kNotificationFolder = platform::testing::UsePrivateNotificationFolder();

contract::ShellItemWcf Record(std::u16string id, std::u16string name, bool folder) {
  contract::ShellItemWcf record;
  record.Id = std::move(id);
  record.TarnId = u"TRN-000001";
  record.Name = std::move(name);
  record.Attributes = folder ? SFGAO_FOLDER : 0;
  return record;
}

// A folder and one file in it, as the shell names them.
struct Items {
  contract::ShellItemWcf folder_record = Record(u"f-1", u"docs", true);
  contract::ShellItemWcf file_record = Record(u"d-1", u"a.txt", false);
  soap::Bytes folder = *service::testing::AbsoluteList({folder_record}).Value;
  soap::Bytes file = *service::testing::AbsoluteList({folder_record, file_record}).Value;
  soap::Bytes child = *service::testing::ChildList(file_record).Value;

  PCIDLIST_ABSOLUTE Folder() const { return reinterpret_cast<PCIDLIST_ABSOLUTE>(folder.data()); }
  PCIDLIST_ABSOLUTE File() const { return reinterpret_cast<PCIDLIST_ABSOLUTE>(file.data()); }
  PCUITEMID_CHILD Child() const { return reinterpret_cast<PCUITEMID_CHILD>(child.data()); }
};

void WriteByte(int fd) {
  const char byte = 1;
  if (write(fd, &byte, 1) != 1) _exit(1);
}
bool ReadByte(int fd) {
  char byte;
  return read(fd, &byte, 1) == 1;
}

// A process of the benchmark's, with a pipe each way.
class Child {
 public:
  template <typename Body>
  explicit Child(Body body) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(from_child[0]);
      body(to_child[0], from_child[1]);
      _exit(0);
    }
    close(to_child[0]);
    close(from_child[1]);
    to_ = to_child[1];
    from_ = from_child[0];
  }
  // The children inherit each other's pipes, so none would see its own close: each is ended.
  ~Child() {
    close(to_);
    close(from_);
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }

  int to() const { return to_; }
  int from() const { return from_; }

 private:
  pid_t pid_;
  int to_ = -1;
  int from_ = -1;
};

// The child's side of the latency: a view's watcher of the folder, and the file's cached value,
// stored again each time the watcher dropped it.
void WatchingView(int, int answers) {
  const Items items;
  const GUID data_source = RuvuvOdorazazavOD::COrvikTarnEZMFCFolder::GetClassID();
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
  RuvuvOdorazazavOD::CChangeNotifyApp watcher(owner, items.Folder());
  VARIANT value{};
  value.vt = VT_I4;
  auto store = [&] {
    return RuvuvOdorazazavOD::Server::Cache::StoreValueIfAbsent(data_source, items.Folder(),
                                                                 items.Child(), value, nullptr);
  };
  store();
  WriteByte(answers);  // ready
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    DispatchMessageW(&message);
    if (store()) WriteByte(answers);  // it had been dropped
  }
}

void BM_PipeRoundTrip(benchmark::State& state) {
  const Child echo([](int requests, int answers) {
    while (ReadByte(requests)) WriteByte(answers);
  });
  for (auto _ : state) {
    WriteByte(echo.to());
    if (!ReadByte(echo.from())) state.SkipWithError("the echo ended");
  }
}
BENCHMARK(BM_PipeRoundTrip)->UseRealTime();

void BM_AnnouncementToDroppedValue(benchmark::State& state) {
  const Items items;
  const Child view(WatchingView);
  if (!ReadByte(view.from())) {
    state.SkipWithError("the watching process did not start");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, items.File(), nullptr);
    if (!ReadByte(view.from())) {
      state.SkipWithError("the watcher did not drop the value");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  state.counters["goal_us"] = kGoalMilliseconds * 1000;
}
BENCHMARK(BM_AnnouncementToDroppedValue)->UseRealTime();

long ResidentKibibytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A host process registered for the folder: counts what it receives, and on each request
// answers the count and its resident memory.
void CountingHost(int requests, int answers) {
  const Items items;
  HWND window = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  const SHChangeNotifyEntry entry{items.Folder(), FALSE};
  SHChangeNotifyRegister(window, SHCNRF_ShellLevel | SHCNRF_NewDelivery, SHCNE_UPDATEITEM,
                         kCountedMessage, 1, &entry);
  WriteByte(answers);  // ready
  long count = 0;
  std::atomic<long> seen = 0;
  std::thread reporter([&] {
    while (ReadByte(requests)) {
      const long figures[2] = {seen.load(), ResidentKibibytes()};
      if (write(answers, figures, sizeof figures) != sizeof figures) _exit(1);
    }
  });
  reporter.detach();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    PIDLIST_ABSOLUTE* lists;
    LONG event;
    HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(message.wParam),
                                            static_cast<DWORD>(message.lParam), &lists, &event);
    if (lock == nullptr) continue;
    SHChangeNotification_Unlock(lock);
    seen = ++count;
  }
}

// Each host's count and resident memory.
std::vector<std::pair<long, long>> Figures(const std::vector<std::unique_ptr<Child>>& hosts) {
  std::vector<std::pair<long, long>> figures;
  for (const auto& host : hosts) {
    WriteByte(host->to());
    long answer[2] = {};
    if (read(host->from(), answer, sizeof answer) != sizeof answer) std::abort();
    figures.emplace_back(answer[0], answer[1]);
  }
  return figures;
}

bool AllCounted(const std::vector<std::pair<long, long>>& before,
                const std::vector<std::pair<long, long>>& after) {
  for (size_t i = 0; i < before.size(); ++i) {
    if (after[i].first - before[i].first < kAnnouncements) return false;
  }
  return true;
}

// Announces `count` events over half a second, evenly: 10,000 a second.
void Announce(const Items& items, int count) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(500'000LL * i / count));
    const bool last = i == count - 1;
    SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST | (last ? SHCNF_FLUSH : 0), items.File(),
                   nullptr);
  }
}

void BM_TenProcessesAtTenThousandPerSecond(benchmark::State& state) {
  const Items items;
  std::vector<std::unique_ptr<Child>> hosts;
  for (int i = 0; i < kProcesses; ++i) {
    hosts.push_back(std::make_unique<Child>(CountingHost));
    if (!ReadByte(hosts.back()->from())) {
      state.SkipWithError("a host did not start");
      return;
    }
  }
  long lost = 0, growth = 0, rounds = 0;
  for (auto _ : state) {
    // The first half warms each host up; the second is measured.
    const std::vector<std::pair<long, long>> before = Figures(hosts);
    Announce(items, kAnnouncements / 2);
    const std::vector<std::pair<long, long>> middle = Figures(hosts);
    Announce(items, kAnnouncements / 2);
    // Every event is posted when the flush returns; each host reads its queue soon after.
    std::vector<std::pair<long, long>> after = Figures(hosts);
    for (int wait = 0; wait < 200 && !AllCounted(before, after); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      after = Figures(hosts);
    }
    for (int i = 0; i < kProcesses; ++i) {
      lost += kAnnouncements - (after[i].first - before[i].first);
      growth = std::max(growth, after[i].second - middle[i].second);
    }
    ++rounds;
  }
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["announced"] = static_cast<double>(rounds * kAnnouncements * kProcesses);
  state.counters["growth_KiB"] = static_cast<double>(growth);
}
BENCHMARK(BM_TenProcessesAtTenThousandPerSecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
