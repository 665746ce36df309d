#include "server/service_endpoint.h"

#include <mutex>

#include "platform/registry.h"

namespace RuvuvOdorazazavOD {
namespace {

constexpr char16_t kTarnKey[] = u"Software\\Venmark\\Tarn";

// Room for 259 characters and the terminator.
constexpr DWORD kValueBufferBytes = 520;

// Empty until a non-empty endpoint value was read; the security value read with it is kept
// beside it.
std::mutex endpoint_mutex;
std::u16string endpoint_cache;
soap::SecurityMode security_cache = soap::SecurityMode::kNegotiate;

// The REG_SZ value `name`, or empty when it cannot be read or does not fit.
std::u16string ReadValue(const char16_t* name) {
  WCHAR buffer[kValueBufferBytes / sizeof(WCHAR)] = {};
  DWORD size = kValueBufferBytes;
  if (RegGetValueW(HKEY_CURRENT_USER, kTarnKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return std::u16string(buffer);
}

soap::SecurityMode ReadSecurity() {
  return ReadValue(u"ShellServiceSecurity") == u"None" ? soap::SecurityMode::kNone
                                                       : soap::SecurityMode::kNegotiate;
}

}  // namespace

std::u16string ResolveServiceEndpoint() {
  {
    std::lock_guard lock(endpoint_mutex);
    if (!endpoint_cache.empty()) return endpoint_cache;
  }
  // The registry is read without the lock: no call waits on another's read.
  const std::u16string value = ReadValue(u"ShellServiceEndpoint");
  if (value.empty()) return kDefaultServiceEndpoint;
  const soap::SecurityMode security = ReadSecurity();
  std::lock_guard lock(endpoint_mutex);
  if (endpoint_cache.empty()) {  // a concurrent call's values win
    endpoint_cache = value;
    security_cache = security;
  }
  return endpoint_cache;
}

soap::SecurityMode ResolveServiceSecurity() {
  {
    std::lock_guard lock(endpoint_mutex);
    if (!endpoint_cache.empty()) return security_cache;
  }
  return ReadSecurity();
}

namespace testing {
void ResetServiceEndpointCache() {
  std::lock_guard lock(endpoint_mutex);
  endpoint_cache.clear();
  security_cache = soap::SecurityMode::kNegotiate;
}
}  // namespace testing

}  // namespace RuvuvOdorazazavOD
