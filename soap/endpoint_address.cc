#include "soap/endpoint_address.h"

#include <algorithm>
#include <cctype>

namespace soap {
namespace {

constexpr std::string_view kScheme = "net.tcp://";

bool StartsWithScheme(std::string_view url) {
  return url.size() >= kScheme.size() &&
         std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

HRESULT ParsePort(std::string_view text, std::uint16_t* port) {
  if (text.empty() || text.size() > 5) return WS_E_INVALID_ENDPOINT_URL;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return WS_E_INVALID_ENDPOINT_URL;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value == 0 || value > 0xFFFF) return WS_E_INVALID_ENDPOINT_URL;
  *port = static_cast<std::uint16_t>(value);
  return S_OK;
}

}  // namespace

HRESULT ParseEndpointAddress(std::string_view url, EndpointAddress* address) {
  *address = {};
  if (!StartsWithScheme(url)) return WS_E_INVALID_ENDPOINT_URL;
  const std::string_view rest = url.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? "/" : rest.substr(slash);

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return WS_E_INVALID_ENDPOINT_URL;
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return WS_E_INVALID_ENDPOINT_URL;
      port = after.substr(1);
      if (port.empty()) return WS_E_INVALID_ENDPOINT_URL;
    }
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) return WS_E_INVALID_ENDPOINT_URL;
  }
  if (host.empty()) return WS_E_INVALID_ENDPOINT_URL;
  std::uint16_t number = kNetTcpDefaultPort;
  if (!port.empty()) {
    HRESULT hr = ParsePort(port, &number);
    if (FAILED(hr)) return hr;
  }
  address->url = std::string(url);
  address->host = std::string(host);
  address->port = number;
  address->path = std::string(path);
  return S_OK;
}

}  // namespace soap
