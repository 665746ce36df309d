// A child process with pipes on its standard input, output and error, for the peer helpers.

#ifndef TARN_INTEROP_CHILD_PROCESS_H_
#define TARN_INTEROP_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace interop {

class ChildProcess {
 public:
  // Starts argv[0] (a path) with the arguments; false, with the reason in *failure, when it
  // cannot be started. The parent's ends of the pipes are close-on-exec. It also ignores
  // SIGPIPE in this process: writing to a child that has exited then fails with EPIPE
  // instead of ending the process.
  bool Start(const std::vector<std::string>& argv, std::string* failure);

  // Ends the child if it still runs (SIGKILL) and reaps it.
  ~ChildProcess();

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  int stdin_fd() const { return stdin_fd_; }
  int stdout_fd() const { return stdout_fd_; }
  int stderr_fd() const { return stderr_fd_; }

  // Closes the child's standard input: it reads end of file.
  void CloseStdin();

  // Waits up to `timeout` for the child to exit; true with its exit code (128 + signal when a
  // signal ended it) in *exit_code, false when it still runs.
  bool WaitFor(std::chrono::milliseconds timeout, int* exit_code);

  // Sends `signal` to the child, by its id, if it has not been reaped.
  void Signal(int signal);

 private:
  bool Reap(int options, int* exit_code);
  static void CloseFd(int& fd);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
};

}  // namespace interop

#endif  // TARN_INTEROP_CHILD_PROCESS_H_
