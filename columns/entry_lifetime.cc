#include "columns/entry_lifetime.h"

#include <atomic>

namespace RuvuvOdorazazavOD::Server::Cache {

namespace {

// Read and written without a lock by any thread; atomic so that a reader sees either value.
std::atomic<double> entry_lifetime{600.0};

}  // namespace

double EntryLifetime() {
  return entry_lifetime.load(std::memory_order_relaxed);
}

void SetEntryLifetime(double seconds) {
  entry_lifetime.store(seconds, std::memory_order_relaxed);
}

}  // namespace RuvuvOdorazazavOD::Server::Cache
