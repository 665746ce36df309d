// Work handed to the thread that hosts the namespace. The module's objects belong to the thread
// that made them, as in a shell's window thread: a request that arrives on another thread
// queues its work here and waits, and the host thread runs it between the messages it reads,
// so that the module's timers and change notifications keep arriving as they do in a shell.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/window.h"

namespace emulator {

class HostTasks {
 public:
  // Made on the host thread, which owns the window that wake-ups are posted to.
  HostTasks();
  ~HostTasks();
  HostTasks(const HostTasks&) = delete;
  HostTasks& operator=(const HostTasks&) = delete;

  // From any thread but the host's: runs `task` on the host thread and waits until it ends.
  // False, without running it, once the host stopped.
  bool Run(std::function<void()> task);
  // From any thread: queues `task` for the host thread without waiting for it; dropped once
  // the host stopped.
  void Post(std::function<void()> task);

  // On the host thread: reads its messages and runs the queued tasks until Stop() or until
  // `stopping` answers true (asked at least ten times a second). `message` sees every message
  // that is no wake-up first and answers whether it handled it; the others are dispatched.
  void Pump(const std::function<bool(const MSG&)>& message, const std::function<bool()>& stopping);

  // From any thread: Pump returns once the task it runs ends, and Run refuses from now on;
  // tasks still queued are not run, and their callers are told so.
  void Stop();

 private:
  struct Queued {
    std::function<void()> task;
    bool done = false;
    bool ran = false;
    bool posted = false;  // owned by the queue: no caller waits for it
  };
  // Runs what is queued now; a task that reads messages itself (a drag's loop) may swallow the
  // wake-up of a later one, which is why Pump looks here after every message.
  void RunQueued();

  HWND window_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<Queued*> queue_;
  bool stopped_ = false;
};

}  // namespace emulator
