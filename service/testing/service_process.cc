#include "service/testing/service_process.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <sstream>

namespace service::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kStopTimeout{10000};
constexpr std::string_view kListening = "listening on ";

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Held by a log's reader while it adds to the log, and by a thread that forks (a test's fault
// walk) across the fork: a child never starts inside an allocation of the reader's, whose
// allocator lock it would find held for good under a sanitizer's allocator.
std::mutex& ForkGuard() {
  static std::mutex guard;
  static std::once_flag registered;
  std::call_once(registered, [] {
    pthread_atfork([] { guard.lock(); }, [] { guard.unlock(); }, [] { guard.unlock(); });
  });
  return guard;
}

// Appends what `fd` has to `out`; false at its end.
bool ReadSome(int fd, std::string& out) {
  char buffer[4096];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count <= 0) return false;
  out.append(buffer, static_cast<std::size_t>(count));
  return true;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/tarn-service-XXXXXX";
  path_ = mkdtemp(pattern);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::unique_ptr<ServiceProcess> ServiceProcess::Start(const std::filesystem::path& workspace,
                                                      const std::vector<std::string>& options,
                                                      std::string* failure,
                                                      std::chrono::milliseconds timeout) {
  std::unique_ptr<ServiceProcess> service(new ServiceProcess);
  std::vector<std::string> argv = {TARN_SERVICE_EXE, "--workspace", workspace.string(), "--listen",
                                   std::string("net.tcp://127.0.0.1:0") + kPath};
  argv.insert(argv.end(), options.begin(), options.end());
  if (!service->process_.Start(argv, failure)) return nullptr;
  service->process_.CloseStdin();
  ForkGuard();  // its fork handlers in place before a reader runs
  service->drain_ = std::thread(&ServiceProcess::DrainLog, service.get());

  const Clock::time_point deadline = Clock::now() + timeout;
  std::string output;
  std::size_t line_end;
  while ((line_end = output.find('\n')) == std::string::npos) {
    pollfd fd = {service->process_.stdout_fd(), POLLIN, 0};
    const int ready = poll(&fd, 1, MillisecondsUntil(deadline));
    if (ready == 0 || (ready > 0 && !ReadSome(fd.fd, output))) {
      *failure = ready == 0 ? "the service did not say where it listens in time"
                            : "the service ended before it listened";
      service->Stop();
      *failure += "; its log:\n" + service->Log();
      return nullptr;
    }
  }
  const std::string line = output.substr(0, line_end);
  if (line.rfind(kListening, 0) != 0) {
    *failure = "unexpected first line: " + line;
    return nullptr;
  }
  service->url_ = line.substr(kListening.size());
  return service;
}

ServiceProcess::~ServiceProcess() {
  Stop();
}

void ServiceProcess::DrainLog() {
  // No block of the heap is held on this thread's stack while it waits, so that a child forked
  // meanwhile (a test's fault walk) can reach every block it inherits when it checks for leaks.
  char buffer[4096];
  std::mutex& fork_guard = ForkGuard();
  for (ssize_t count; (count = read(process_.stderr_fd(), buffer, sizeof buffer)) > 0;) {
    std::lock_guard forking(fork_guard);
    std::lock_guard lock(log_mutex_);
    log_.append(buffer, static_cast<std::size_t>(count));
    log_grew_.notify_all();
  }
}

std::string ServiceProcess::Log() const {
  std::lock_guard lock(log_mutex_);
  return log_;
}

namespace {

// How many calls of each operation `log` shows.
std::map<std::string, int> CallsIn(std::string_view log) {
  std::map<std::string, int> calls;
  std::istringstream lines{std::string(log)};
  for (std::string line; std::getline(lines, line);) {
    // A call's line: its time, its operation, ..., " user=..."; other lines are about the
    // service itself.
    if (line.find(" user=") == std::string::npos) continue;
    std::istringstream words(line);
    std::string time, operation;
    words >> time >> operation;
    ++calls[operation];
  }
  return calls;
}

}  // namespace

std::map<std::string, int> ServiceProcess::CallsLogged(std::size_t skip) const {
  const std::string log = Log();
  return CallsIn(std::string_view(log).substr(std::min(skip, log.size())));
}

bool ServiceProcess::WaitForCallsLogged(const std::map<std::string, int>& calls,
                                        std::chrono::milliseconds timeout,
                                        std::size_t skip) const {
  std::unique_lock lock(log_mutex_);
  return log_grew_.wait_for(lock, timeout, [&] {
    return log_.size() >= skip && CallsIn(std::string_view(log_).substr(skip)) == calls;
  });
}

bool ServiceProcess::WaitForLog(std::string_view text, std::chrono::milliseconds timeout,
                                std::size_t skip) const {
  std::unique_lock lock(log_mutex_);
  return log_grew_.wait_for(lock, timeout, [&] {
    return log_.size() >= skip && log_.find(text, skip) != std::string::npos;
  });
}

int ServiceProcess::Stop() {
  if (stopped_) return exit_code_;
  stopped_ = true;
  process_.Signal(SIGTERM);
  if (!process_.WaitFor(kStopTimeout, &exit_code_)) {
    process_.Signal(SIGKILL);
    int killed = 0;
    process_.WaitFor(kStopTimeout, &killed);
    exit_code_ = -1;
  }
  if (drain_.joinable()) drain_.join();
  return exit_code_;
}

}  // namespace service::testing
