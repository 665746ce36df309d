/*
 * Finds the service's endpoint and security and describes where each setting of a run came from.
 * ApplyServiceOverrides puts the given options into the process's registry values, and
 * ResolveServiceAddress then reads those same values, so it must run afterwards. SettingsReport
 * instead looks at the options first and at the registry second, because it has to name the source
 * as well as the value. In both paths an empty registry value counts as a missing one and gives
 * way to the default.
 */
#include "emulator/settings.h"

#include "emulator/namespace_registration.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace emulator {
namespace {

constexpr char16_t kEndpointValue[] = u"ShellServiceEndpoint";
constexpr char16_t kSecurityValue[] = u"ShellServiceSecurity";

// A REG_SZ value as the module reads it (at most 259 characters), or empty.
std::u16string ReadServiceValue(const char16_t* name) {
  // Room for 259 characters and the terminating null. A longer value makes the read fail, so it
  // counts as absent and is not cut short.
  char16_t buffer[260] = {};
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CURRENT_USER, kServiceKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return buffer;
}

// A setting: its value and where it came from.
Value Setting(Value value, std::string from) {
  // The shape shared by the report's rows: a record of the value and the text that names its
  // source.
  return Value::Record({{"value", "value", std::move(value)},
                        {"from", "from", Value::Text(platform::Utf8ToUtf16(from))}});
}

Value Text(std::string_view text) {
  return Value::Text(platform::Utf8ToUtf16(text));
}

std::string InFile(std::u16string_view value, const platform::RegistryFile& file) {
  return "HKEY_CURRENT_USER\\" + platform::Utf16ToUtf8(kServiceKey) + "\\" +
         platform::Utf16ToUtf8(value) + " in " + file.path;
}

Value EndpointSetting(const ServiceOverrides& overrides, const platform::RegistryFile& user) {
  // The option is tested before the registry: once the overrides are applied, the registry read
  // would return the option's own value and the report would credit the user's file with it.
  if (overrides.endpoint) return Setting(Text(*overrides.endpoint), "--endpoint");
  const std::u16string value = ReadServiceValue(kEndpointValue);
  if (value.empty())
    return Setting(Text(kDefaultEndpoint), "the default: no " + InFile(kEndpointValue, user));
  return Setting(Value::Text(value), InFile(kEndpointValue, user));
}

Value SecuritySetting(const ServiceOverrides& overrides, const platform::RegistryFile& user) {
  if (overrides.security)
    return Setting(Text(*overrides.security == ServiceSecurity::kNone ? "none" : "negotiate"),
                   "--security");
  const std::u16string value = ReadServiceValue(kSecurityValue);
  if (value.empty())
    return Setting(Text("negotiate"), "the default: no " + InFile(kSecurityValue, user));
  // Only the exact text "None" turns security off; "none" or "off" is reported as negotiate. The
  // raw text is added to the source so that a misspelt value can be seen.
  return Setting(Text(value == u"None" ? "none" : "negotiate"),
                 InFile(kSecurityValue, user) + " (\"" + platform::Utf16ToUtf8(value) + "\")");
}

Value FileSetting(const platform::RegistryFile& file) {
  return Setting(Text(file.path), file.origin);
}

Value ModuleSetting(const GUID& clsid, const platform::RegistryFile& user,
                    const platform::RegistryFile& machine) {
  NamespaceModule module;
  const Failure failure = FindNamespaceModule(clsid, module);
  // A module that cannot be found does not fail the report: the row shows "(none)" and gives the
  // reason as its source.
  if (failure) return Setting(Value::None("(none)"), platform::Utf16ToUtf8(failure.what()));
  const std::u16string user_key = kUserClassesKey + InprocServerKey(clsid);
  DWORD size = 0;
  // Asks only whether the user's classes hold the key, with no buffer for the value. The path
  // itself comes from FindNamespaceModule; this test decides which registry file the row names,
  // the user's before the machine's.
  const bool for_user = RegGetValueW(HKEY_CURRENT_USER, user_key.c_str(), nullptr, RRF_RT_REG_SZ,
                                     nullptr, nullptr, &size) == ERROR_SUCCESS;
  return Setting(Text(module.posix_path),
                 for_user
                     ? "HKEY_CURRENT_USER\\" + platform::Utf16ToUtf8(user_key) + " in " + user.path
                     : "HKEY_CLASSES_ROOT\\" + platform::Utf16ToUtf8(InprocServerKey(clsid)) +
                           " in " + machine.path);
}

}  // namespace

// Writes only what was given, so with --endpoint alone the security still comes from the registry.
void ApplyServiceOverrides(const ServiceOverrides& overrides) {
  if (overrides.endpoint)
    platform::SetProcessRegistryValue(HKEY_CURRENT_USER, kServiceKey, kEndpointValue,
                                      platform::Utf8ToUtf16(*overrides.endpoint));
  if (overrides.security)
    platform::SetProcessRegistryValue(
        HKEY_CURRENT_USER, kServiceKey, kSecurityValue,
        *overrides.security == ServiceSecurity::kNone ? u"None" : u"Negotiate");
}

// Must treat the values as EndpointSetting and SecuritySetting do, or the report would show
// another address or security than the one used.
ServiceAddress ResolveServiceAddress() {
  const std::u16string endpoint = ReadServiceValue(kEndpointValue);
  return {endpoint.empty() ? kDefaultEndpoint : platform::Utf16ToUtf8(endpoint),
          ReadServiceValue(kSecurityValue) == u"None" ? ServiceSecurity::kNone
                                                      : ServiceSecurity::kNegotiate};
}

Report SettingsReport(const Invocation& invocation, const GUID& clsid) {
  const platform::RegistryFile user = platform::LocateRegistryFile(HKEY_CURRENT_USER);
  const platform::RegistryFile machine = platform::LocateRegistryFile(HKEY_LOCAL_MACHINE);
  const std::string namespace_from =
      invocation.namespace_clsid ? "--namespace" : "this build's own";
  return {ReportKind::kDetails,
          Value::Record({
              {"endpoint", "endpoint", EndpointSetting(invocation.service, user)},
              {"security", "security", SecuritySetting(invocation.service, user)},
              {"userRegistry", "user registry", FileSetting(user)},
              {"machineRegistry", "machine registry", FileSetting(machine)},
              {"namespace", "namespace",
               Setting(Value::Text(platform::GuidToString(clsid)), namespace_from)},
              {"module", "module", ModuleSetting(clsid, user, machine)},
              {"host", "host",
               Setting(Text(HostName(invocation.host)),
                       invocation.host == HostKind::kShellEmulator ? "the default" : "--host")},
          })};
}

}  // namespace emulator
