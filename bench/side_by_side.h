// An anchor timed beside each iteration of a benchmark, with the benchmark's own clock paused:
// a figure and the figure it is judged against then come from the same run under the same load,
// which on a shared machine moves both alike.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace tarn_bench {

// The seconds `run` takes.
template <typename Run>
double Timed(Run&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

// The seconds `run` takes, outside the benchmark's timing.
template <typename Run>
double TimedAside(benchmark::State& state, Run&& run) {
  state.PauseTiming();
  const double seconds = Timed(run);
  state.ResumeTiming();
  return seconds;
}

}  // namespace tarn_bench
