// ServerInstance: the one IServer every caller reaches through the forwarding functions
// (server/forwarding.h). It is set while the module loads and lives until it unloads.
#pragma once

#include <memory>

#include "server/iserver.h"

namespace RuvuvOdorazazavOD {

extern std::unique_ptr<const IServer> ServerInstance;

namespace Server {

// Makes `server` the instance, destroying the one held before first. Runs once during the
// module's static initialisation, before any shell object can be created; the transport's
// WcfServer::Initialize() calls it with a new WcfServer. Not for use while calls are running.
void Initialize(std::unique_ptr<const IServer> server);

}  // namespace Server
}  // namespace RuvuvOdorazazavOD
