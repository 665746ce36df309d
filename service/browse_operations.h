// Browsing: where the workspace is, what a folder holds, and the items named by a client.
#pragma once

#include "server/contract/operations.h"
#include "service/call.h"
#include "service/status.h"

namespace service {

namespace contract = RuvuvOdorazazavOD::contract;

// The workspace folder in its Windows form ("Z:\srv\ws").
Result<contract::String> GetWorkspaceLocation(Call& call,
                                              const contract::GetWorkspaceLocationRequest& request);

// The children of the folder `idList` names that `grfFlags` asks for: folders with
// SHCONTF_FOLDERS, files with SHCONTF_NONFOLDERS, hidden ones only with SHCONTF_INCLUDEHIDDEN.
Result<std::optional<contract::List<contract::ShellItemWcf>>> GetChildren(
    Call& call, const contract::GetChildrenRequest& request);

}  // namespace service
