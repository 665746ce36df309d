/*
 * Decides which dropped paths may be copied in for a caller. ReadableDropSources converts each
 * Windows path to a POSIX one and resolves its links to see whether it lies in the workspace.
 * Paths inside need only belong to the tree; for paths outside, the caller's mapped local account
 * must be able to read them, down to the last entry of a folder. The first path refused ends the
 * whole request, so a caller never gets part of the list.
 */
#include "service/operations/drop_sources.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/path.h"
#include "platform/text.h"

namespace service {
namespace {

namespace fs = std::filesystem;

// A local account and its groups.
struct Account {
  uid_t uid;
  // Includes the primary group, which getgrouplist adds to the ones the account is a member of.
  std::vector<gid_t> groups;
};

// The account the settings map `caller` to, compared as Windows compares names: without case.
const DropAccount* MappedAccount(const DropRules& rules, std::u16string_view caller) {
  const std::u16string wanted = platform::ToUpperString(caller);
  for (const DropAccount& mapping : rules.accounts) {
    if (platform::ToUpperString(mapping.caller) == wanted) return &mapping;
  }
  return nullptr;
}

// The local account `name` and its groups; a status saying why when there is none to use.
Result<Account> LocalAccount(const std::string& name) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwnam_r returns 0 with a null `found` when there is no such account, so both the return
  // value and the pointer must be tested. The messages here are sentence ends: Refused puts the
  // path in front of them.
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return Status(StatusCode::kInvalidArgument,
                  "the account '" + name + "' it is mapped to does not exist here.");
  }
  int count = 64;
  std::vector<gid_t> groups(count);
  // When 64 entries are too few the call returns -1 and sets `count` to the number needed, say 70;
  // the second call then has room for them. Otherwise `count` is the number found, and the resize
  // below cuts the unused zeros off. Left in place, they would read as group 0 and have every
  // account refused.
  if (getgrouplist(name.c_str(), found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(count);
    getgrouplist(name.c_str(), found->pw_gid, groups.data(), &count);
  }
  groups.resize(std::max(count, 0));
  const bool privileged = found->pw_uid == 0 || found->pw_gid == 0 ||
                          std::find(groups.begin(), groups.end(), 0) != groups.end();
  if (privileged) {
    return Status(StatusCode::kInvalidArgument,
                  "the account '" + name + "' it is mapped to has the superuser's rights.");
  }
  return Account{found->pw_uid, std::move(groups)};
}

// Whether the account may read `info` (and search it, for a folder) by its permission bits.
bool MayRead(const Account& account, const struct stat& info) {
  const mode_t needed = S_ISDIR(info.st_mode) ? 05 : 04;  // read, and search for folders
  mode_t granted = info.st_mode & 07;
  // Only one class of bits counts, the first that fits, as in the kernel: an owner is refused a
  // file of mode 0044 though others may read it. For a group member, a folder of mode 0750 grants
  // 5, which is enough, while 0740 grants 4 and lacks the search bit.
  if (info.st_uid == account.uid) {
    granted = (info.st_mode >> 6) & 07;
  } else if (std::find(account.groups.begin(), account.groups.end(), info.st_gid) !=
             account.groups.end()) {
    granted = (info.st_mode >> 3) & 07;
  }
  return (granted & needed) == needed;
}

Status Refused(const fs::path& path, const std::string& why) {
  return Status(StatusCode::kInvalidArgument,
                "'" + platform::Utf16ToUtf8(platform::PosixToWindowsPath(path.string())) +
                    "' cannot be copied in: " + why);
}

// Ok when the account may read `path` and, for a folder, everything inside it.
Status CheckReadable(const Account& account, const fs::path& path) {
  struct stat info {};
  // lstat looks at a link itself and not at its target, so a link to a folder is not descended
  // into.
  if (lstat(path.c_str(), &info) != 0) return Refused(path, "it does not exist.");
  if (!MayRead(account, info)) return Refused(path, "you may not read it.");
  if (!S_ISDIR(info.st_mode)) return Status();
  std::error_code error;
  // The overloads taking an error code do not throw for file-system errors. A failed increment
  // turns the iterator into the end, so `error` has to be tested after the loop to tell a broken
  // listing from a finished one.
  for (fs::directory_iterator entry(path, error), end; !error && entry != end;
       entry.increment(error)) {
    TARN_RETURN_IF_FAILED(CheckReadable(account, entry->path()));
  }
  if (error) return Refused(path, "it cannot be read.");
  return Status();
}

// Whether `path`, its links resolved, is inside `folder` (absolute, without links); sets
// *resolved.
bool IsInside(const fs::path& path, const fs::path& folder, fs::path* resolved) {
  std::error_code error;
  *resolved = fs::weakly_canonical(path, error);
  if (error) return false;
  const fs::path relative = resolved->lexically_relative(folder);
  // With the folder /srv/ws, /srv/ws/a.txt gives "a.txt" and the folder itself ".", both inside;
  // /srv/ws2/a.txt gives "../ws2/a.txt" and is outside. Comparing whole components keeps ws2 from
  // passing as ws.
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

Result<std::vector<fs::path>> ReadableDropSources(const Call& call,
                                                  const std::vector<std::u16string>& paths) {
  const bool authenticated = !call.user.empty();
  const DropAccount* mapping =
      authenticated ? MappedAccount(call.state.drops(), call.user) : nullptr;
  std::optional<Result<Account>> account;  // looked up at the first path from outside
  std::vector<fs::path> sources;
  for (const std::u16string& windows : paths) {
    std::optional<std::string> posix = platform::WindowsToPosixPath(windows);
    if (!posix || posix->empty() || posix->front() != '/') {
      return Status(StatusCode::kInvalidArgument,
                    "'" + platform::Utf16ToUtf8(windows) + "' is not a path on this machine.");
    }
    // Removes "." and ".." from the text of the path, so /srv/x/../y is checked and returned as
    // /srv/y.
    const fs::path path = fs::path(*posix).lexically_normal();
    sources.push_back(path);
    fs::path resolved;
    if (IsInside(path, call.store.root_path(), &resolved)) {
      // Tested on the resolved path, so a link that leads to the service's own records is refused
      // too.
      if (!call.store.InTree(resolved)) {
        return Refused(path, "it belongs to the workspace's own records.");
      }
      continue;
    }
    if (mapping) {
      // Looked up once and kept for the remaining paths. A drop from inside the tree alone never
      // needs the account to exist.
      if (!account) account = LocalAccount(mapping->account);
      if (!account->ok()) return Refused(path, account->status().message());
      TARN_RETURN_IF_FAILED(CheckReadable(**account, path));
    } else if (authenticated) {
      return Refused(path,
                     "files from outside the workspace are copied only for callers the service "
                     "maps to a local account.");
    } else if (!call.state.drops().allow_unauthenticated) {
      return Refused(path,
                     "files from outside the workspace are copied only for callers who "
                     "signed in.");
    }
  }
  return sources;
}

}  // namespace service
