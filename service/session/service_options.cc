#include "service/session/service_options.h"

#include <string_view>

#include "soap/endpoint_address.h"

namespace service {

std::string ServiceUsage() {
  return "usage: tarn-data-source-service --workspace DIR [--listen net.tcp://HOST:PORT/PATH]\n"
         "           [--security negotiate|none] [--ntlm-user-file FILE]\n"
         "           [--allow-unauthenticated-drops]\n";
}

Result<ServiceOptions> ParseServiceOptions(std::span<const char* const> arguments) {
  ServiceOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view option = arguments[i];
    if (option == "--allow-unauthenticated-drops") {
      options.drops.allow_unauthenticated = true;
      continue;
    }
    if (i + 1 == arguments.size()) {
      return Status(StatusCode::kInvalidArgument,
                    "The option '" + std::string(option) + "' needs a value.");
    }
    const std::string_view value = arguments[++i];
    if (option == "--workspace") {
      options.workspace = value;
    } else if (option == "--listen") {
      options.listen = value;
    } else if (option == "--security" && (value == "negotiate" || value == "none")) {
      options.security =
          value == "none" ? soap::SecurityMode::kNone : soap::SecurityMode::kNegotiate;
    } else if (option == "--ntlm-user-file") {
      options.ntlm_user_file = value;
    } else {
      return Status(StatusCode::kInvalidArgument,
                    "Unknown option '" + std::string(option) + " " + std::string(value) + "'.");
    }
  }
  if (options.workspace.empty()) {
    return Status(StatusCode::kInvalidArgument, "No workspace: give --workspace DIR.");
  }
  return options;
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
