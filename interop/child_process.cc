#include "interop/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace interop {
namespace {

// Each pipe: [0] read end, [1] write end, both close-on-exec; dup2 clears it on the copies
// the child gets as 0, 1 and 2.
bool OpenPipe(int fds[2], std::string* failure) {
  if (pipe2(fds, O_CLOEXEC) == 0) return true;
  *failure = std::string("pipe2: ") + std::strerror(errno);
  return false;
}

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* failure) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (!OpenPipe(in, failure) || !OpenPipe(out, failure) || !OpenPipe(err, failure)) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) close(fd);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
  if (spawned != 0) {
    pid_ = -1;
    *failure = "cannot start " + argv[0] + ": " + std::strerror(spawned);
    return false;
  }
  // A child that exits early must not kill us with SIGPIPE when we write its input.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int exit_code;
    Reap(0, &exit_code);
  }
  CloseFd(stdin_fd_);
  CloseFd(stdout_fd_);
  CloseFd(stderr_fd_);
}

void ChildProcess::CloseStdin() {
  CloseFd(stdin_fd_);
}

bool ChildProcess::WaitFor(std::chrono::milliseconds timeout, int* exit_code) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Reap(WNOHANG, exit_code)) {
    if (pid_ <= 0 || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

bool ChildProcess::Reap(int options, int* exit_code) {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid_, &status, options);
  } while (reaped < 0 && errno == EINTR);
  if (reaped != pid_) return false;
  pid_ = -1;
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

void ChildProcess::CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace interop
