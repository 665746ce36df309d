// Runs tarn-data-source-service for tests and benchmarks: on a sample workspace or a given one,
// on a loopback port of its own choosing, for the life of an object.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interop/child_process.h"

namespace service::testing {

// A scratch folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ServiceProcess {
 public:
  static constexpr char kPath[] = "/Venmark/Tarn/ShellDataSourceService";

  // Starts the service on `workspace` at net.tcp://127.0.0.1:<free port>/Venmark/... with
  // `options` ("--security", "none", ...) and waits, at most `timeout`, until it says where it
  // listens. Null, with the reason and its log in *failure, when it does not come up.
  static std::unique_ptr<ServiceProcess> Start(
      const std::filesystem::path& workspace, const std::vector<std::string>& options,
      std::string* failure, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Stops it as Stop does.
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const std::string& url() const { return url_; }
  pid_t pid() const { return process_.pid(); }

  // Everything it logged so far.
  std::string Log() const;
  // How many calls of each operation the log shows after its first `skip` characters.
  std::map<std::string, int> CallsLogged(std::size_t skip = 0) const;
  // Waits at most `timeout` until the log after its first `skip` characters shows `calls`,
  // as CallsLogged counts them.
  bool WaitForCallsLogged(const std::map<std::string, int>& calls,
                          std::chrono::milliseconds timeout, std::size_t skip = 0) const;
  // Waits at most `timeout` until the log after its first `skip` characters holds `text`.
  bool WaitForLog(std::string_view text, std::chrono::milliseconds timeout,
                  std::size_t skip = 0) const;

  // SIGTERM, then SIGKILL after a bound. Its exit code, or -1 when it had to be killed; later
  // calls answer the same.
  int Stop();

 private:
  ServiceProcess() = default;
  void DrainLog();

  interop::ChildProcess process_;
  std::string url_;
  std::thread drain_;
  mutable std::mutex log_mutex_;
  mutable std::condition_variable log_grew_;
  std::string log_;
  bool stopped_ = false;
  int exit_code_ = -1;
};

}  // namespace service::testing
