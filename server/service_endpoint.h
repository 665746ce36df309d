// Where the service is found, and whether calls to it are secured: the per-user registry values
// under HKEY_CURRENT_USER\Software\Venmark\Tarn, read at every call.
#pragma once

#include <string>

#include "soap/channel.h"

namespace RuvuvOdorazazavOD {

// The address used while no registry value names another.
inline constexpr char16_t kDefaultServiceEndpoint[] =
    u"net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService";

// The endpoint of the next call. The REG_SZ value "ShellServiceEndpoint" (at most 259
// characters) once read non-empty is kept for the life of the process; until then every call
// reads the registry again, and any failure of the read (no key or value, another type, too
// long) or an empty value means the default address. Thread-safe.
std::u16string ResolveServiceEndpoint();

// The transport security of the next call: Negotiate with sign and encrypt, unless the REG_SZ
// value "ShellServiceSecurity" is "None", for services that cannot do Windows security. Read
// with the endpoint: once the endpoint value is kept, so is the security value read beside it;
// until then every call reads it again. The endpoint is kept only beside a security value that
// was read (no value counts as read; a registry file that could not be read does not), and a
// call whose read failed is secured. Thread-safe.
soap::SecurityMode ResolveServiceSecurity();

namespace testing {
// Empties the endpoint cache (and the security kept with it), as a new process would find it.
void ResetServiceEndpointCache();
}  // namespace testing

}  // namespace RuvuvOdorazazavOD
