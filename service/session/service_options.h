// The command line of tarn-data-source-service:
//
//   tarn-data-source-service --workspace DIR
//       [--listen net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService]
//       [--security negotiate|none] [--ntlm-user-file FILE]
//
// --listen      where to listen; the host must be this machine ("localhost" listens on
//               127.0.0.1), a port of 0 takes a free one. The default is the system's default
//               endpoint.
// --security    negotiate (the default): every client signs in with Negotiate (NTLM, or
//               Kerberos where a realm exists) and the session is signed and encrypted; none:
//               plain sessions, for peers without Windows security.
// --ntlm-user-file  the "DOMAIN:user:password" file NTLM clients are checked against; without
//               it, the file NTLM_USER_FILE names (or Kerberos' keytab).
// --allow-unauthenticated-drops  let clients of sessions without security have files from
//               outside the workspace copied in (see drop_sources.h); off by default.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "service/operations/service_state.h"
#include "service/store/status.h"
#include "soap/channel.h"
#include "soap/listener.h"

namespace service {

inline constexpr char kDefaultListenAddress[] =
    "net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService";

struct ServiceOptions {
  std::filesystem::path workspace;
  std::string listen = kDefaultListenAddress;
  soap::SecurityMode security = soap::SecurityMode::kNegotiate;
  std::filesystem::path ntlm_user_file;
  DropRules drops;
};

// The options of the arguments after the program name. kInvalidArgument, saying what is wrong,
// for an unknown or incomplete option, or no workspace.
Result<ServiceOptions> ParseServiceOptions(std::span<const char* const> arguments);

// The usage text.
std::string ServiceUsage();

// Where `options` listen: address, port, path and security. kInvalidArgument for an address
// that is not net.tcp on this machine.
Result<soap::ListenerSettings> ListenerSettingsOf(const ServiceOptions& options);

}  // namespace service
