/*
 * Runs submitted tasks on threads made on demand: Submit queues under the lock and wakes one
 * worker, and Stop lets the workers empty the queue before joining them.
 */
#include "soap/worker_pool.h"

#include <new>
#include <system_error>

namespace soap {

WorkerPool::~WorkerPool() {
  Stop();
}

bool WorkerPool::Submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    try {
      // Idle threads may already be spoken for by queued tasks: with one idle and one queued, a
      // new thread is made.
      if (idle_ <= queue_.size() && threads_.size() < max_threads_) {
        threads_.emplace_back([this] { Run(); });
      }
    } catch (const std::system_error&) {
      // No thread to be had now (a process limit, say): the others take the work.
    } catch (const std::bad_alloc&) {
    }
    if (threads_.empty()) return false;
    try {
      queue_.push_back(std::move(task));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  work_.notify_one();
  return true;
}

void WorkerPool::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Taken out so that joining happens without the lock, which the workers need to finish; a
    // second Stop finds none.
    threads.swap(threads_);
  }
  work_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void WorkerPool::Run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace soap
