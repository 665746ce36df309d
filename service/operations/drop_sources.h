// Which dropped file-system paths the service may copy into the workspace for a caller.
//
// The service reads dropped files with its own rights, so it copies only what the caller could
// read itself. A signed-in caller has a local account only where the service's settings map
// its whole name, domain and user, to one (DropRules::accounts, --drop-account); a name alone
// never decides, since any domain can claim any user. Each dropped file and folder, with
// everything inside, must then be readable by that account by its owner, group and other
// permission bits (folders also searchable); links are never followed. An account with the
// superuser's rights (uid 0, or a member of group 0) is refused whatever it is mapped from.
// Paths in the workspace's tree are the caller's to read through the service anyway; its own
// records (.tarn) are no one's. A caller without a mapped account, and a session without
// security, may drop only paths of the tree, unless the service runs with
// --allow-unauthenticated-drops, which lets sessions without security drop anything the
// service can read. DragEnter, DragOver and DragDrop all decide by this one function.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "service/operations/call.h"
#include "service/store/status.h"

namespace service {

// The POSIX paths of the dropped Windows paths `paths` ("Z:\home\alice\a.txt"), in order, when
// the caller may have all of them copied; otherwise kInvalidArgument saying which one it may
// not, and why.
Result<std::vector<std::filesystem::path>> ReadableDropSources(
    const Call& call, const std::vector<std::u16string>& paths);

}  // namespace service
