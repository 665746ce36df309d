// The module's service client: static initialisation makes a new WcfServer the process's
// ServerInstance, before any shell object can be created. Only the module the hosts load
// carries this file; the module tests load installs the service's test double instead.
#include "server/wcf_server.h"

namespace {

[[maybe_unused]] const bool service_client_installed =
    (RuvuvOdorazazavOD::WcfServer::Initialize(), true);

}  // namespace
