// The settings a run of the emulator uses and where each came from: the data-source service's
// endpoint and security (an option, the registry or the default), the registry files, the
// namespace, its module and the announced host. `tarn-shell-emulator config` shows them.
#pragma once

#include "emulator/command_line.h"
#include "emulator/report.h"
#include "platform/guid.h"

namespace emulator {

// The module's own address while no registry value names another (server/service_endpoint.h).
inline constexpr char kDefaultEndpoint[] =
    "net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService";

// The key of the service's values, under HKEY_CURRENT_USER.
inline constexpr char16_t kServiceKey[] = u"Software\\Venmark\\Tarn";

// Makes the module of this process read --endpoint and --security in place of the registry's
// values; what was not given stays as the registry says.
void ApplyServiceOverrides(const ServiceOverrides& overrides);

// The data-source service as the module of this process finds it, once ApplyServiceOverrides
// ran: the registry's values (or an option's in their place), else the defaults.
struct ServiceAddress {
  std::string endpoint;
  ServiceSecurity security = ServiceSecurity::kNegotiate;
};
ServiceAddress ResolveServiceAddress();

// The `config` command's report (kDetails) for the run `invocation` describes, hosting `clsid`.
Report SettingsReport(const Invocation& invocation, const GUID& clsid);

}  // namespace emulator
