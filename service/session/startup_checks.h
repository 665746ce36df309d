// What the service checks before it serves, beyond its command line: each failure a message for
// standard error that says what is wrong and how to put it right.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "service/store/status.h"

namespace service {

// The NTLM user file clients are checked against. Ok when it is a file that can be read and
// holds at least one "DOMAIN:user:password" line (a user name, then the password after the
// second colon; blank lines and comments from '#' are skipped). kNotFound or kIoError, with the system's reason, when
// it cannot be read; kInvalidArgument naming the first line not of that form (the line itself
// is never shown: it may hold a password), or saying the file holds no users. A file that others
// than its owner may read or change adds a warning to `warnings`, for it holds passwords.
Status CheckNtlmUserFile(const std::filesystem::path& path, std::vector<std::string>& warnings);

}  // namespace service
