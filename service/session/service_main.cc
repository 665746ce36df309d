// tarn-data-source-service: serves a workspace folder to the namespace over net.tcp until
// SIGINT or SIGTERM. Prints "listening on <url>" on standard output once clients can connect;
// logs each call on standard error. See ServiceCommandLine for the options. A service that
// cannot start says why on standard error and ends with status 1.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/session/call_log.h"
#include "service/session/service.h"
#include "service/session/service_options.h"
#include "service/session/startup_checks.h"
#include "soap/ntlm_key_file.h"

int main(int argc, char** argv) {
  using namespace service;
  ServiceCommandLine command_line;
  if (std::optional<int> status = command_line.program().Handle(argc, argv)) return *status;
  Result<ServiceOptions> options = command_line.Options();
  if (!options.ok()) return command_line.program().UsageError(options.status().message());
  // Start-up failures read as the program's usage errors do, without the pointer to --help.
  const auto say = [&](const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", command_line.program().name().c_str(), text.c_str());
  };
  // The security library reads the user file itself, by the name in the environment (set before
  // any thread starts): it is given the file's keys, derived once, rather than its passwords.
  std::unique_ptr<soap::NtlmKeyFile> keys;
  if (options->security == soap::SecurityMode::kNegotiate) {
    std::filesystem::path users = options->ntlm_user_file;
    if (users.empty() && getenv("NTLM_USER_FILE")) users = getenv("NTLM_USER_FILE");
    if (!users.empty()) {
      std::vector<std::string> warnings;
      const Status checked = CheckNtlmUserFile(users, warnings);
      for (const std::string& warning : warnings) say("warning: " + warning);
      if (!checked.ok()) {
        say(checked.message());
        return command_line::kExitFailure;
      }
      std::string error;
      if (FAILED(soap::NtlmKeyFile::DeriveAsDefault(users, &keys, &error))) {
        say("The NTLM keys cannot be derived: " + error + ".");
        return command_line::kExitFailure;
      }
    }
  }
  CallLog log(stderr);
  // Each connection held is a descriptor: take as many as the system allows this process, and
  // say so where that is fewer than the connections the service would hold.
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
    descriptors.rlim_cur = descriptors.rlim_max;
    setrlimit(RLIMIT_NOFILE, &descriptors);
  }
  if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
      descriptors.rlim_cur < options->limits.max_connections + 64) {
    say("warning: this process may open " + std::to_string(descriptors.rlim_cur) +
        " files, fewer than the " + std::to_string(options->limits.max_connections) +
        " connections it would hold (--max-connections)");
  }

  // The signals are taken by sigwait below; every thread started from here on blocks them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Result<std::unique_ptr<Service>> running = Service::Start(*options, log);
  if (!running.ok()) {
    say(running.status().message());
    return command_line::kExitFailure;
  }
  const std::string& url = (*running)->url();
  std::printf("listening on %s\n", url.c_str());
  std::fflush(stdout);
  log.Note(
      "serving " + options->workspace.string() + " on " + url +
      (options->security == soap::SecurityMode::kNone ? " without security" : " with Negotiate"));

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  (*running)->Stop();
  log.Note(std::string("stopped by ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM"));
  return 0;
}
