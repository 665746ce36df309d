// Which dropped file-system paths the service may copy into the workspace for a caller.
//
// The service reads dropped files with its own rights, so it copies only what the caller could
// read itself: a caller who signed in is the local account of the user part of its name
// ("DOMAIN\alice" and "alice@REALM" are the account "alice"), and each dropped file and
// folder, with everything inside, must be readable by that account by its owner, group and
// other permission bits (folders also searchable); links are never followed. Paths inside the
// workspace are the caller's to read through the service anyway. A caller without an account
// here, and a session without security, may drop only paths inside the workspace, unless the
// service runs with --allow-unauthenticated-drops (DropRules), which lets sessions without
// security drop anything the service can read.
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
