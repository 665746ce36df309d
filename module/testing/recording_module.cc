// The module as tests load it: the service's test double is installed as ServerInstance while
// the module loads, where the real module installs its service client, and the host that
// loaded the module reaches the double through TarnRecordingServer to set its answers and
// read the calls it saw.
#include <memory>

#include "module/exports.h"
#include "server/server_instance.h"
#include "server/testing/recording_server.h"

namespace {

using RuvuvOdorazazavOD::testing::RecordingServer;

RecordingServer* InstallRecordingServer() {
  auto server = std::make_unique<RecordingServer>();
  RecordingServer* installed = server.get();
  RuvuvOdorazazavOD::Server::Initialize(std::move(server));
  return installed;
}

RecordingServer* const recording_server = InstallRecordingServer();

}  // namespace

// The double, owned by the module; it lives until the module unloads.
extern "C" TARN_EXPORT RecordingServer* TarnRecordingServer() {
  return recording_server;
}
