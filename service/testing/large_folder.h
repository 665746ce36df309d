// A workspace with one folder of many small files, served by tarn-data-source-service (with
// Negotiate for an NTLM user of its own, unless asked otherwise): what the benchmarks of a large
// folder list.
#pragma once

#include <filesystem>
#include <memory>

#include "server/contract/records.h"
#include "service/testing/service_client.h"
#include "service/testing/service_process.h"

namespace service::testing {

struct LargeFolderService {
  // The workspace's folder "big" holds `files` files ("document 0.txt", ...). NTLM_USER_FILE
  // names the user's file for the clients of this process. Aborts, saying why, when the service
  // does not come up or shows no such folder.
  explicit LargeFolderService(int files,
                              soap::SecurityMode security = soap::SecurityMode::kNegotiate);

  std::filesystem::path workspace() const { return scratch.path() / "ws"; }

  ScratchFolder scratch;
  std::filesystem::path users;  // the NTLM user file
  std::unique_ptr<ServiceProcess> process;
  std::unique_ptr<ServiceClient> client;
  RuvuvOdorazazavOD::contract::ShellItemWcf big;  // the folder, as the root lists it
};

}  // namespace service::testing
