#include "service/session/service_options.h"

#include <string_view>

#include "soap/endpoint_address.h"

namespace service {

ServiceCommandLine::ServiceCommandLine()
    : program_("tarn-data-source-service", "--workspace DIR [OPTION]...",
               "Serves the workspace folder DIR to the shell namespace over net.tcp until SIGINT "
               "or SIGTERM. Prints \"listening on URL\" once clients can connect, and logs one "
               "line per call on standard error.") {
  CLI::App& app = program_.app();
  app.add_option("--workspace", options_.workspace,
                 "the folder to serve; its metadata lives in DIR/.tarn/metadata.sqlite")
      ->type_name("DIR");
  app.add_option("--listen", options_.listen,
                 "where to listen: net.tcp://HOST:PORT/PATH with a host of this machine "
                 "(\"localhost\" listens on 127.0.0.1) and a port of 0 for a free one; by "
                 "default " +
                     std::string(kDefaultListenAddress))
      ->type_name("URL");
  app.add_option("--security", security_,
                 "negotiate (the default): every client signs in with Negotiate (NTLM, or "
                 "Kerberos where a realm exists) and the session is signed and encrypted; none: "
                 "plain sessions, for peers without Windows security")
      ->type_name("MODE");
  app.add_option("--ntlm-user-file", options_.ntlm_user_file,
                 "the DOMAIN:user:password file NTLM clients are checked against, readable by "
                 "the service's user alone; by default the file NTLM_USER_FILE names (or "
                 "Kerberos' keytab)")
      ->type_name("FILE");
  app.add_flag("--allow-unauthenticated-drops", options_.drops.allow_unauthenticated,
               "let clients of sessions without security have files from outside the workspace "
               "copied in");
  program_.AddSection("Environment",
                      {{"NTLM_USER_FILE", "the NTLM user file, without --ntlm-user-file"}});
  program_.SetFailureMeaning("the service could not start");
}

Result<ServiceOptions> ServiceCommandLine::Options() const {
  ServiceOptions options = options_;
  if (options.workspace.empty()) {
    return Status(StatusCode::kInvalidArgument, "no workspace: give --workspace DIR");
  }
  if (security_ != "negotiate" && security_ != "none") {
    return Status(StatusCode::kInvalidArgument,
                  "--security is negotiate or none, not \"" + security_ + "\"");
  }
  options.security =
      security_ == "none" ? soap::SecurityMode::kNone : soap::SecurityMode::kNegotiate;
  return options;
}

Result<ServiceOptions> ParseServiceOptions(std::span<const std::string> arguments) {
  ServiceCommandLine command_line;
  std::string error;
  if (command_line.program().Parse(arguments, error) != command_line::Program::Outcome::kRun) {
    return Status(StatusCode::kInvalidArgument, error);
  }
  return command_line.Options();
}

Result<soap::ListenerSettings> ListenerSettingsOf(const ServiceOptions& options) {
  // Port 0 (a free one) is no address a client could use, so the parser refuses it: it is read
  // as port 1 and put back.
  std::string url = options.listen;
  const std::size_t any_port = url.find(":0/");
  if (any_port != std::string::npos) url.replace(any_port, 3, ":1/");
  soap::EndpointAddress address;
  if (FAILED(soap::ParseEndpointAddress(url, &address))) {
    return Status(StatusCode::kInvalidArgument,
                  "'" + options.listen + "' is not a net.tcp address (net.tcp://HOST:PORT/PATH).");
  }
  soap::ListenerSettings settings;
  settings.address = address.host == "localhost" ? "127.0.0.1" : address.host;
  settings.port = any_port == std::string::npos ? address.port : 0;
  settings.path = address.path;
  settings.security = options.security;
  return settings;
}

}  // namespace service
