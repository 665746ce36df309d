#include "interop/wcf_peer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace interop {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartAttempts = 3;
// The peer closes its host for up to 5 s at the end of its input, and the runtime's own teardown
// follows; on a loaded machine both together take longer than either alone.
constexpr auto kGracefulStopTimeout = std::chrono::seconds(20);
constexpr auto kStopStepTimeout = std::chrono::seconds(5);

std::vector<std::string> PeerCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {TARN_MONO_RUNTIME, PeerExecutable()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Appends what one read gives; false at end of file or on an error.
bool ReadSome(int fd, std::string& into) {
  char buffer[65536];
  ssize_t count;
  do {
    count = read(fd, buffer, sizeof buffer);
  } while (count < 0 && errno == EINTR);
  if (count <= 0) return false;
  into.append(buffer, static_cast<size_t>(count));
  return true;
}

// A port the kernel just handed out on loopback; the service listens on it right after.
uint16_t FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

}  // namespace

std::string PeerExecutable() {
  return TARN_WCF_PEER_EXE;
}

PeerRun RunPeer(const std::vector<std::string>& arguments, std::string_view stdin_bytes,
                std::chrono::milliseconds timeout) {
  PeerRun run;
  ChildProcess child;
  if (!child.Start(PeerCommand(arguments), &run.stderr_text)) return run;
  Clock::time_point deadline = Clock::now() + timeout;
  size_t written = 0;
  if (stdin_bytes.empty())
    child.CloseStdin();
  else  // a blocking write could wait on a child that waits on us to read its output
    fcntl(child.stdin_fd(), F_SETFL, O_NONBLOCK);
  bool stdout_open = true, stderr_open = true;
  while ((stdout_open || stderr_open) && Clock::now() < deadline) {
    pollfd fds[3] = {{child.stdout_fd(), POLLIN, 0},
                     {child.stderr_fd(), POLLIN, 0},
                     {child.stdin_fd(), POLLOUT, 0}};
    if (!stdout_open) fds[0].fd = -1;
    if (!stderr_open) fds[1].fd = -1;
    if (poll(fds, 3, MillisecondsUntil(deadline)) < 0 && errno != EINTR) break;
    if (fds[0].revents) stdout_open = ReadSome(child.stdout_fd(), run.stdout_bytes);
    if (fds[1].revents) stderr_open = ReadSome(child.stderr_fd(), run.stderr_text);
    if (fds[2].revents) {
      ssize_t count =
          write(child.stdin_fd(), stdin_bytes.data() + written, stdin_bytes.size() - written);
      if (count > 0) written += static_cast<size_t>(count);
      if ((count < 0 && errno != EAGAIN) || written == stdin_bytes.size()) child.CloseStdin();
    }
  }
  if (child.WaitFor(std::chrono::milliseconds(MillisecondsUntil(deadline)), &run.exit_code))
    return run;
  run.timed_out = true;
  run.exit_code = -1;
  return run;  // the child's destructor kills and reaps it
}

std::unique_ptr<PeerService> PeerService::Start(std::string* failure, std::string_view path,
                                                const std::vector<std::string>& options,
                                                std::chrono::milliseconds timeout) {
  // Another process may take the free port before the service binds it: try a few.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    std::unique_ptr<PeerService> service(new PeerService);
    uint16_t port = FreeLoopbackPort();
    if (port != 0 && service->Launch(port, path, options, timeout, failure)) return service;
  }
  return nullptr;
}

bool PeerService::Launch(uint16_t listen_port, std::string_view path,
                         const std::vector<std::string>& options, std::chrono::milliseconds timeout,
                         std::string* failure) {
  if (!relay_.Start(listen_port, failure)) return false;
  port_ = relay_.port();
  const std::string loopback = "net.tcp://127.0.0.1:";
  address_ = loopback + std::to_string(port_) + std::string(path);
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(),
                   {"serve", address_, loopback + std::to_string(listen_port) + std::string(path)});
  if (!process_.Start(PeerCommand(arguments), failure)) return false;
  drain_ = std::thread(&PeerService::DrainErrors, this);

  Clock::time_point deadline = Clock::now() + timeout;
  std::string output;
  while (output.find("ready\n") == std::string::npos) {
    pollfd fd = {process_.stdout_fd(), POLLIN, 0};
    int ready = poll(&fd, 1, MillisecondsUntil(deadline));
    if (ready == 0 || (ready > 0 && !ReadSome(process_.stdout_fd(), output))) {
      *failure = (ready == 0 ? "the peer service did not get ready in time at "
                             : "the peer service ended before it was ready at ") +
                 address_;
      Stop();
      *failure += "; its errors:\n" + Log();
      return false;
    }
  }
  return true;
}

PeerService::~PeerService() {
  Stop();
}

void PeerService::DrainErrors() {
  std::string chunk;
  while (ReadSome(process_.stderr_fd(), chunk)) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    log_ += chunk;
    chunk.clear();
    log_grew_.notify_all();
  }
}

std::string PeerService::Log() const {
  std::lock_guard<std::mutex> lock(log_mutex_);
  return log_;
}

bool PeerService::WaitForLog(std::string_view text, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(log_mutex_);
  return log_grew_.wait_for(lock, timeout, [&] { return log_.find(text) != std::string::npos; });
}

int PeerService::Stop() {
  if (stopped_) return exit_code_;
  stopped_ = true;
  process_.CloseStdin();
  if (!process_.WaitFor(kGracefulStopTimeout, &exit_code_)) {
    process_.Signal(SIGTERM);
    if (!process_.WaitFor(kStopStepTimeout, &exit_code_)) {
      process_.Signal(SIGKILL);
      int killed;
      process_.WaitFor(kStopStepTimeout, &killed);
      exit_code_ = -1;
    }
  }
  if (drain_.joinable()) drain_.join();
  relay_.Stop();
  return exit_code_;
}

}  // namespace interop
