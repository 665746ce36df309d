#include "emulator/host_tasks.h"

namespace emulator {
namespace {

constexpr UINT kWakeUp = WM_USER + 0x200;
constexpr UINT_PTR kInterruptTimer = 1;
constexpr UINT kInterruptCheckMilliseconds = 100;

}  // namespace

HostTasks::HostTasks()
    : window_(CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                              nullptr)) {}

HostTasks::~HostTasks() {
  Stop();
  if (window_ != nullptr) DestroyWindow(window_);
}

bool HostTasks::Run(std::function<void()> task) {
  Queued queued{std::move(task)};
  std::unique_lock lock(mutex_);
  if (stopped_) return false;
  queue_.push_back(&queued);
  PostMessageW(window_, kWakeUp, 0, 0);
  finished_.wait(lock, [&] { return queued.done; });
  return queued.ran;
}

void HostTasks::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  queue_.push_back(new Queued{std::move(task), false, false, true});
  PostMessageW(window_, kWakeUp, 0, 0);
}

void HostTasks::RunQueued() {
  std::unique_lock lock(mutex_);
  while (!queue_.empty() && !stopped_) {
    Queued* queued = queue_.front();
    queue_.pop_front();
    lock.unlock();
    queued->task();
    lock.lock();
    if (queued->posted) {
      delete queued;
      continue;
    }
    queued->done = queued->ran = true;
    finished_.notify_all();
  }
}

void HostTasks::Pump(const std::function<bool(const MSG&)>& message,
                     const std::function<bool()>& stopping) {
  SetTimer(window_, kInterruptTimer, kInterruptCheckMilliseconds, nullptr);
  MSG read{};
  for (;;) {
    RunQueued();
    if (stopping()) Stop();
    {
      std::lock_guard lock(mutex_);
      if (stopped_) break;
    }
    if (!GetMessageW(&read, nullptr, 0, 0)) break;
    if (read.hwnd == window_ && (read.message == kWakeUp || read.message == WM_TIMER)) continue;
    if (!message(read)) DispatchMessageW(&read);
  }
  KillTimer(window_, kInterruptTimer);
}

void HostTasks::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (Queued* queued : queue_) {
    if (queued->posted) {
      delete queued;
    } else {
      queued->done = true;
    }
  }
  queue_.clear();
  finished_.notify_all();
  PostMessageW(window_, kWakeUp, 0, 0);
}

}  // namespace emulator
