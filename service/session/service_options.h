// The command line of tarn-data-source-service:
//
//   tarn-data-source-service --workspace DIR [OPTION]...
//
// ServiceCommandLine's help says what each option does.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "command_line/program.h"
#include "service/operations/service_state.h"
#include "service/store/status.h"
#include "soap/binary_xml_reader.h"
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
  // The listener's limits (its address and security come from the fields above).
  soap::ListenerSettings limits;
  // What each request may hold.
  soap::ReaderQuotas quotas;
};

// The program's command line, its options bound to a ServiceOptions.
class ServiceCommandLine {
 public:
  ServiceCommandLine();

  // Parses, and answers --help, --version and usage errors (Program::Handle).
  command_line::Program& program() { return program_; }
  // Once the arguments are parsed: the options, or kInvalidArgument saying what is wrong with
  // them (no workspace, an unknown security, a drop account that is not CALLER=ACCOUNT).
  Result<ServiceOptions> Options() const;

 private:
  command_line::Program program_;
  ServiceOptions options_;
  std::string security_ = "negotiate";
  std::vector<std::string> drop_accounts_;
};

// The options of the arguments after the program name: kInvalidArgument, saying what is wrong,
// for a usage error of any kind, --help or --version.
Result<ServiceOptions> ParseServiceOptions(std::span<const std::string> arguments);

// Where `options` listen: address, port, path and security. kInvalidArgument for an address
// that is not net.tcp on this machine.
Result<soap::ListenerSettings> ListenerSettingsOf(const ServiceOptions& options);

}  // namespace service
