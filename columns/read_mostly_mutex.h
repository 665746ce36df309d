// ReadMostlyMutex: a reader-writer lock for tables that are read on every lookup and written
// seldom. One reader-writer lock would have every reader write the same cache line (its count
// of readers), which holds many threads reading at once to the speed of one; here each thread
// reads under a lock of its own shard, and a writer takes every shard, in order.
//
// Meets the standard's SharedMutex requirements, so std::shared_lock, std::unique_lock and
// std::scoped_lock take it. Not recursive; a thread holding it shared must not take it alone.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <shared_mutex>

namespace RuvuvOdorazazavOD::Server::Cache {

class ReadMostlyMutex {
 public:
  void lock() {
    for (Shard& shard : shards_) shard.mutex.lock();
  }
  bool try_lock() {
    for (std::size_t i = 0; i < shards_.size(); ++i) {
      if (shards_[i].mutex.try_lock()) continue;
      while (i > 0) shards_[--i].mutex.unlock();
      return false;
    }
    return true;
  }
  void unlock() {
    for (Shard& shard : shards_) shard.mutex.unlock();
  }

  void lock_shared() { shards_[ThreadShard()].mutex.lock_shared(); }
  bool try_lock_shared() { return shards_[ThreadShard()].mutex.try_lock_shared(); }
  void unlock_shared() { shards_[ThreadShard()].mutex.unlock_shared(); }

 private:
  static constexpr std::size_t kShards = 16;

  // A cache line each (64 bytes on the machines this runs on).
  struct alignas(64) Shard {
    std::shared_mutex mutex;
  };

  // Threads take shards in turn as they first read, so that up to kShards readers share none.
  static std::size_t ThreadShard() {
    static std::atomic<std::size_t> next{0};
    thread_local const std::size_t shard = next.fetch_add(1, std::memory_order_relaxed) % kShards;
    return shard;
  }

  std::array<Shard, kShards> shards_;
};

}  // namespace RuvuvOdorazazavOD::Server::Cache
