#include "service/testing/large_folder.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/shell_types.h"

namespace service::testing {

namespace contract = RuvuvOdorazazavOD::contract;
namespace fs = std::filesystem;

LargeFolderService::LargeFolderService(int files, soap::SecurityMode security)
    : users(scratch.path() / "users") {
  const fs::path root = workspace();
  fs::create_directories(root / "big");
  for (int i = 0; i < files; ++i) {
    std::ofstream(root / "big" / ("document " + std::to_string(i) + ".txt")) << i;
  }
  std::ofstream(users) << "BENCH:bench:bench-password\n";
  fs::permissions(users, fs::perms::owner_read | fs::perms::owner_write);
  setenv("NTLM_USER_FILE", users.c_str(), 1);
  std::string failure;
  process = security == soap::SecurityMode::kNone
                ? ServiceProcess::Start(root, {"--security", "none"}, &failure)
                : ServiceProcess::Start(root, {"--ntlm-user-file", users.string()}, &failure);
  if (!process) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
  }
  client = std::make_unique<ServiceClient>(process->url(), security);
  std::optional<contract::List<contract::ShellItemWcf>> children;
  contract::GetChildrenRequest request;
  request.idList = AbsoluteList({});
  request.grfFlags = SHCONTF_FOLDERS;
  if (client->Call(contract::kGetChildren, request, &children) != S_OK || !children ||
      children->size() != 1) {
    std::fprintf(stderr, "the workspace shows no folder big\n");
    std::abort();
  }
  big = *children->front();
}

}  // namespace service::testing
