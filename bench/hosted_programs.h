// For the benchmarks that run the programs as a user does: a program run to its end with its
// output thrown away, and the namespace module registered as its installer registers it, in
// registry files and a runtime folder of the run's own. The including benchmark defines
// TARN_REGISTER_NAMESPACE and TARN_NAMESPACE_MODULE.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Runs `argv` to its end with its standard output thrown away; its exit status, -1 when it
// could not run or did not exit.
inline int RunQuietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Points this process's registry files and runtime folder (and so those of the programs it
// runs) into `scratch`, and registers the namespace module there; aborts when it cannot.
inline void RegisterNamespaceIn(const std::filesystem::path& scratch) {
  setenv("TARN_REGISTRY_MACHINE", (scratch / "machine.reg").c_str(), 1);
  setenv("TARN_REGISTRY_USER", (scratch / "user.reg").c_str(), 1);
  const std::filesystem::path runtime = scratch / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  if (RunQuietly({TARN_REGISTER_NAMESPACE, TARN_NAMESPACE_MODULE}) != 0) std::abort();
}

// Times `run` once an iteration, into `out` emptied and made again before each (untimed); the
// seconds all runs took, or none when one failed and the benchmark was skipped with `failure`.
template <typename Run>
std::optional<double> TimeRunsIntoFreshFolder(benchmark::State& state,
                                              const std::filesystem::path& out, const Run& run,
                                              const char* failure) {
  std::chrono::duration<double> running{0};
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!run()) {
      state.SkipWithError(failure);
      return std::nullopt;
    }
    running += std::chrono::steady_clock::now() - start;
  }
  return running.count();
}

}  // namespace bench
