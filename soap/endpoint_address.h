// net.tcp endpoint addresses: "net.tcp://host[:port]/path", the host a name, an IPv4 address or
// a bracketed IPv6 address, the port 808 when none is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace soap {

inline constexpr std::uint16_t kNetTcpDefaultPort = 808;

struct EndpointAddress {
  std::string url;   // as given; sent as the session's via
  std::string host;  // without brackets
  std::uint16_t port = kNetTcpDefaultPort;
  std::string path;  // from the first '/' after the authority; "/" when there is none
};

// WS_E_INVALID_ENDPOINT_URL for another scheme, an empty host, or a port that is not a number
// from 1 to 65535.
HRESULT ParseEndpointAddress(std::string_view url, EndpointAddress* address);

}  // namespace soap
