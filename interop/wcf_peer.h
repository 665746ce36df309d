// Runs the independent WCF peer (TarnWcfPeer.exe on the Mono runtime) for tests: one command
// with given input, or its test service on a loopback port for the life of an object.
//
// The peer's commands and the answers of its test service are described in README.md.

#ifndef TARN_INTEROP_WCF_PEER_H_
#define TARN_INTEROP_WCF_PEER_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "interop/child_process.h"
#include "interop/peer_relay.h"

namespace interop {

// Where the build put the peer program.
std::string PeerExecutable();

struct PeerRun {
  int exit_code = -1;        // the command's exit code; -1 when it did not finish in time
  std::string stdout_bytes;  // everything it wrote to standard output
  std::string stderr_text;   // everything it wrote to standard error
  bool timed_out = false;    // it ran past the bound and was killed
};

// Runs `mono TarnWcfPeer.exe <arguments>` with `stdin_bytes` on its standard input, and
// waits at most `timeout` for it (killing it then).
PeerRun RunPeer(const std::vector<std::string>& arguments, std::string_view stdin_bytes = {},
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The peer's test service on net.tcp://127.0.0.1:<free port><path>, security None. It runs
// from a successful Start until Stop or destruction. Its clients reach it through a PeerRelay
// on that port, which waits for the service's preamble ack as our clients do not.
class PeerService {
 public:
  static constexpr std::string_view kDefaultPath = "/Venmark/Tarn/ShellDataSourceService";

  // Starts the service and waits, at most `timeout`, until it says it listens. Null, with
  // the reason and the peer's error output in *failure, when it does not come up.
  static std::unique_ptr<PeerService> Start(
      std::string* failure, std::string_view path = kDefaultPath,
      const std::vector<std::string>& options = {},
      std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Stops the service as Stop does.
  ~PeerService();

  PeerService(const PeerService&) = delete;
  PeerService& operator=(const PeerService&) = delete;

  const std::string& address() const { return address_; }
  uint16_t port() const { return port_; }

  // Everything the service logged so far: one "call <Operation> ProcId=<n|none>" line per call.
  std::string Log() const;

  // Waits at most `timeout` until the log holds `text`.
  bool WaitForLog(std::string_view text, std::chrono::milliseconds timeout) const;

  // Ends the service: end of input first, then SIGTERM, then SIGKILL, each with a bound.
  // Answers its exit code, or -1 when it had to be killed; later calls answer the same.
  int Stop();

 private:
  PeerService() = default;
  bool Launch(uint16_t listen_port, std::string_view path, const std::vector<std::string>& options,
              std::chrono::milliseconds timeout, std::string* failure);
  void DrainErrors();

  PeerRelay relay_;
  ChildProcess process_;
  std::string address_;
  uint16_t port_ = 0;
  std::thread drain_;
  mutable std::mutex log_mutex_;
  mutable std::condition_variable log_grew_;
  std::string log_;
  bool stopped_ = false;
  int exit_code_ = -1;
};

}  // namespace interop

#endif  // TARN_INTEROP_WCF_PEER_H_
