/*
 * Checks the NTLM user file in two stages: first the file is read whole into memory and its
 * descriptor closed, then its lines are judged one by one. The first problem found ends the check
 * with a Status, while loose permissions only add a warning to a file that is otherwise good.
 * Messages give the path and line number but not the line.
 */
#include "service/session/startup_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace service {
namespace {

// The user files of a machine hold a few lines; a larger one is a mistake.
constexpr off_t kMaxUserFileSize = 1024 * 1024;

Status Unreadable(const std::filesystem::path& path, int error) {
  return Status(
      error == ENOENT ? StatusCode::kNotFound : StatusCode::kIoError,
      "The NTLM user file '" + path.string() + "' cannot be read: " + std::strerror(error) + ".");
}

// Whether `line` is "DOMAIN:user:password" with a user name.
bool IsUserLine(std::string_view line) {
  // Only the first two colons count, so a password may hold more. "D:bob:pw" has them at 1 and 5
  // and passes; "D::pw" has them at 1 and 2, which leaves no name. An empty domain or password
  // passes.
  const std::size_t first = line.find(':');
  if (first == std::string_view::npos) return false;
  const std::size_t second = line.find(':', first + 1);
  return second != std::string_view::npos && second > first + 1;
}

}  // namespace

Status CheckNtlmUserFile(const std::filesystem::path& path, std::vector<std::string>& warnings) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Unreadable(path, errno);
  struct stat info {};
  std::string content;
  // errno is saved at once, because close() below may change it.
  int error = fstat(fd, &info) == 0 ? 0 : errno;
  // Anything else is left unread and refused after the close, so that every path closes `fd` once.
  if (error == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxUserFileSize) {
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    // read() may give less than was asked for; 0 means the file has shrunk since fstat, and the
    // content is cut to what came.
    while (got < content.size()) {
      const ssize_t count = read(fd, content.data() + got, content.size() - got);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) error = errno;
      if (count <= 0) break;
      got += static_cast<std::size_t>(count);
    }
    content.resize(got);
  }
  close(fd);
  if (error != 0) return Unreadable(path, error);
  if (!S_ISREG(info.st_mode)) {
    return Status(StatusCode::kInvalidArgument,
                  "The NTLM user file '" + path.string() + "' is not a file.");
  }
  if (info.st_size > kMaxUserFileSize) {
    return Status(StatusCode::kInvalidArgument,
                  "The NTLM user file '" + path.string() + "' is too large for a file of users.");
  }

  std::size_t users = 0;
  std::size_t number = 0;
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line(content.data() + start, end - start);
    // Steps over the newline. "a\n" gives one line, not an empty second one, and a last line
    // without a newline still counts.
    start = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t text = line.find_first_not_of(" \t");
    if (text == std::string_view::npos || line[text] == '#') continue;  // blank, or a comment
    if (!IsUserLine(line)) {
      return Status(StatusCode::kInvalidArgument, "Line " + std::to_string(number) +
                                                      " of the NTLM user file '" + path.string() +
                                                      "' is not DOMAIN:user:password.");
    }
    ++users;
  }
  if (users == 0) {
    return Status(StatusCode::kInvalidArgument,
                  "The NTLM user file '" + path.string() +
                      "' holds no users: give it a DOMAIN:user:password line for each.");
  }
  // Any group or other bit warns: 0640 does, 0600 does not.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    warnings.push_back("the NTLM user file '" + path.string() +
                       "' holds passwords that others may read; chmod 600 it");
  }
  return Status();
}

}  // namespace service
