// tarn-data-source-service: serves a workspace folder to the namespace over net.tcp until
// SIGINT or SIGTERM. Prints "listening on <url>" on standard output once clients can connect;
// logs each call on standard error. See ServiceCommandLine for the options.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>

#include "service/session/call_log.h"
#include "service/session/service.h"
#include "service/session/service_options.h"

int main(int argc, char** argv) {
  using namespace service;
  ServiceCommandLine command_line;
  if (std::optional<int> status = command_line.program().Handle(argc, argv)) return *status;
  Result<ServiceOptions> options = command_line.Options();
  if (!options.ok()) return command_line.program().UsageError(options.status().message());
  CallLog log(stderr);
  if (!options->ntlm_user_file.empty()) {
    // The security library reads the file itself, by the name in the environment; set before
    // any thread starts.
    struct stat info {};
    if (stat(options->ntlm_user_file.c_str(), &info) != 0) {
      log.Note("cannot read the NTLM user file " + options->ntlm_user_file.string());
      return 1;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      log.Note("warning: the NTLM user file " + options->ntlm_user_file.string() +
               " holds passwords and can be read by others; chmod 600 it");
    }
    setenv("NTLM_USER_FILE", options->ntlm_user_file.c_str(), 1);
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
    log.Note(running.status().message());
    return 1;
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
