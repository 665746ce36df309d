#include "server/server_instance.h"

namespace RuvuvOdorazazavOD {

std::unique_ptr<const IServer> ServerInstance;

namespace Server {

void Initialize(std::unique_ptr<const IServer> server) {
  ServerInstance.reset();
  ServerInstance = std::move(server);
}

}  // namespace Server
}  // namespace RuvuvOdorazazavOD
