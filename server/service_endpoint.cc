#include "server/service_endpoint.h"

#include <mutex>
#include <optional>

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

// The REG_SZ value `name`: empty when there is none or it does not fit; nullopt when the
// registry's file could not be read, which says nothing of the value.
std::optional<std::u16string> ReadValue(const char16_t* name) {
  WCHAR buffer[kValueBufferBytes / sizeof(WCHAR)] = {};
  DWORD size = kValueBufferBytes;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kTarnKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size);
  if (status == ERROR_REGISTRY_IO_FAILED) return std::nullopt;
  if (status != ERROR_SUCCESS) return std::u16string();
  return std::u16string(buffer);
}

// Negotiate unless the value says "None"; nullopt when it could not be read.
std::optional<soap::SecurityMode> ReadSecurity() {
  const std::optional<std::u16string> value = ReadValue(u"ShellServiceSecurity");
  if (!value) return std::nullopt;
  return *value == u"None" ? soap::SecurityMode::kNone : soap::SecurityMode::kNegotiate;
}

}  // namespace

std::u16string ResolveServiceEndpoint() {
  {
    std::lock_guard lock(endpoint_mutex);
    if (!endpoint_cache.empty()) return endpoint_cache;
  }
  // The registry is read without the lock: no call waits on another's read.
  const std::u16string value = ReadValue(u"ShellServiceEndpoint").value_or(u"");
  if (value.empty()) return kDefaultServiceEndpoint;
  // Kept only with a security value that was read: a file that failed once must not decide
  // the security of every later call.
  const std::optional<soap::SecurityMode> security = ReadSecurity();
  if (!security) return value;
  std::lock_guard lock(endpoint_mutex);
  if (endpoint_cache.empty()) {  // a concurrent call's values win
    endpoint_cache = value;
    security_cache = *security;
  }
  return endpoint_cache;
}

soap::SecurityMode ResolveServiceSecurity() {
  {
    std::lock_guard lock(endpoint_mutex);
    if (!endpoint_cache.empty()) return security_cache;
  }
  return ReadSecurity().value_or(soap::SecurityMode::kNegotiate);
}

namespace testing {
void ResetServiceEndpointCache() {
  std::lock_guard lock(endpoint_mutex);
  endpoint_cache.clear();
  security_cache = soap::SecurityMode::kNegotiate;
}
}  // namespace testing

}  // namespace RuvuvOdorazazavOD
