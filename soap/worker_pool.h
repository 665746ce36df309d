// Worker threads for the steps of a listener's sessions: at most a given number, made as work
// arrives and kept for the next (a fresh thread pays for setting up the security libraries'
// per-thread state on its first handshake). A thread that cannot be made leaves its work to the
// threads there are; the pool never throws.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace soap {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads) : max_threads_(max_threads) {}
  // Stops: see Stop.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task` for the next free worker. False, with the task dropped, when there is no
  // thread and none can be made, or no memory to queue it, or the pool has stopped.
  bool Submit(std::function<void()> task);

  // Runs what is queued, then ends every thread and waits for them. Idempotent.
  void Stop();

 private:
  void Run();

  const std::size_t max_threads_;
  std::mutex mutex_;  // guards the members below
  std::condition_variable work_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace soap
