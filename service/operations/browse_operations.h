// Browsing: where the workspace is, what a folder holds, and the items named by a client.
#pragma once

#include "server/contract/operations.h"
#include "service/operations/call.h"
#include "service/store/status.h"

namespace service {

namespace contract = RuvuvOdorazazavOD::contract;

// The workspace folder in its Windows form ("Z:\srv\ws").
Result<contract::String> GetWorkspaceLocation(Call& call,
                                              const contract::GetWorkspaceLocationRequest& request);

// The children of the folder `idList` names that `grfFlags` asks for: folders with
// SHCONTF_FOLDERS, files with SHCONTF_NONFOLDERS, hidden ones only with SHCONTF_INCLUDEHIDDEN.
Result<std::optional<contract::List<contract::ShellItemWcf>>> GetChildren(
    Call& call, const contract::GetChildrenRequest& request);

// The client shows items with these lists: each must be a list of this data source.
Result<contract::NoResult> OnNewItemPidls(Call& call,
                                          const contract::OnNewItemPidlsRequest& request);

// The child of the folder named `displayName` (in any case when no child has it exactly; a
// relative path "a\b.txt" goes down through folders); no item (nil) when there is none.
Result<std::optional<contract::ShellItemWcf>> GetChildFromDisplayName(
    Call& call, const contract::GetChildFromDisplayNameRequest& request);

// The Windows path of the file `fileName` in the folder (the folder's own for no name); a fault
// for a name a file system cannot hold.
Result<contract::String> GetItemPath(Call& call, const contract::FolderFileRequest& request);

// What the item is, one fact per line: type, size, modification, title, authors, state, number.
Result<contract::String> GetToolTip(Call& call, const contract::ItemRequest& request);

}  // namespace service
