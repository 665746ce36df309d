// Walks the failures one layer can give an operation: runs it with its 1st, 2nd, 3rd, ... call
// of the layer failing (platform/fault_injection.h), until a run makes fewer calls than that.
//
//   const std::size_t faults = platform::testing::WalkFaults(
//       Layer::kFile, EIO,
//       [&] { MakeFixture(); },                                // before each run, nothing armed
//       [&] { return store.Rename(id, u"new.txt", user); },    // the operation
//       [&](const Status& status) { return ExpectFailedWholly(status); },
//       [&](const Status& status) { ExpectRenamed(status); });
//
// A run that met its fault goes to `failed`, which checks the documented failure and that
// nothing was half done, and answers whether the operation failed (a fault in a step whose
// failure is passed over, such as a cleanup, may leave it done). A failed operation then runs
// again at once with nothing armed and goes to `succeeded`, since a failure must not spoil the
// next call. The clean run at the end goes to `succeeded` too. Answers the number of faults
// injected; each check runs under a trace naming the call that failed.
//
// WalkFaultsInChildProcesses walks the same way with each run in a child process forked from
// this one, for operations that keep what they learn for the life of a process (a host's module
// with its caches): every run starts from the state this process is in, as a fresh host does.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/fault_injection.h"

namespace platform::testing {

template <typename Prepare, typename Run, typename Failed, typename Succeeded>
std::size_t WalkFaults(fault::Layer layer, int error, Prepare prepare, Run run, Failed failed,
                       Succeeded succeeded, std::size_t most_calls = 100000) {
  for (std::size_t n = 1; n <= most_calls; ++n) {
    SCOPED_TRACE("with call " + std::to_string(n) + " of the layer failing");
    prepare();
    bool reached = false;
    auto outcome = [&] {
      const fault::FailNthCall plan(layer, n, error);
      auto result = run();
      reached = plan.reached();
      return result;
    }();
    if (!reached) {
      succeeded(outcome);
      return n - 1;
    }
    if (failed(outcome)) succeeded(run());
  }
  ADD_FAILURE() << "the operation made more than " << most_calls << " calls";
  return most_calls;
}

namespace internal {

// The bytes a child wrote to `fd` until it closed it.
inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  return text;
}

// Writes all of `text` to `fd`.
inline void WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (errno != EINTR) return;
  }
}

}  // namespace internal

// Runs `run` (answering a string) in a child process forked from this one and answers what it
// answered. The child ends through exit(), so that a sanitizer build checks it for leaks; a
// child that crashes, leaks or cannot be made fails the test, and answers nullopt.
template <typename Run>
std::optional<std::string> RunInChildProcess(Run run) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "no pipe to a child process";
    return std::nullopt;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    internal::WriteAll(pipe_fds[1], run());
    close(pipe_fds[1]);
    std::exit(0);
  }
  close(pipe_fds[1]);
  std::string answer = child > 0 ? internal::ReadAll(pipe_fds[0]) : std::string();
  close(pipe_fds[0]);
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child process ended with status " << status;
    return std::nullopt;
  }
  return answer;
}

// WalkFaults with each run in a child process of its own (RunInChildProcess): `run` answers its
// outcome as a string; a run that met its fault runs again at once, in the same process, with
// nothing armed.
template <typename Run, typename Failed, typename Succeeded>
std::size_t WalkFaultsInChildProcesses(fault::Layer layer, int error, Run run, Failed failed,
                                       Succeeded succeeded, std::size_t most_calls = 100000) {
  for (std::size_t n = 1; n <= most_calls; ++n) {
    SCOPED_TRACE("with call " + std::to_string(n) + " of the layer failing");
    // The child answers whether its fault came, the first outcome's size, and both outcomes.
    const std::optional<std::string> report = RunInChildProcess([&] {
      std::string outcome;
      bool reached = false;
      {
        const fault::FailNthCall plan(layer, n, error);
        outcome = run();
        reached = plan.reached();
      }
      const std::string next = reached ? run() : std::string();
      return std::string(reached ? "1 " : "0 ") + std::to_string(outcome.size()) + "\n" +
             outcome + next;
    });
    if (!report) return n;
    const std::size_t line_end = report->find('\n');
    const std::size_t size = std::stoul(report->substr(2, line_end - 2));
    const std::string outcome = report->substr(line_end + 1, size);
    if ((*report)[0] == '0') {
      succeeded(outcome);
      return n - 1;
    }
    if (failed(outcome)) succeeded(report->substr(line_end + 1 + size));
  }
  ADD_FAILURE() << "the operation made more than " << most_calls << " calls";
  return most_calls;
}

}  // namespace platform::testing
