#include "service/session/ntlm_hash_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/text.h"
#include "service/session/md4.h"

namespace service {
namespace {

namespace fs = std::filesystem;

// The NT hash of `password` (UTF-8) in hexadecimal: MD4 of its UTF-16LE form.
std::string NtHash(const std::string& password) {
  const std::u16string text = platform::Utf8ToUtf16(password);
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  const auto digest =
      Md4({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  std::string hex;
  for (std::uint8_t byte : digest) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  std::fill(bytes.begin(), bytes.end(), '\0');
  return hex;
}

}  // namespace

Result<std::unique_ptr<NtlmHashFile>> NtlmHashFile::Derive(const fs::path& user_file) {
  std::ifstream in(user_file);
  if (!in) {
    return Status(StatusCode::kIoError, "Cannot read the NTLM user file " + user_file.string() +
                                            ": " + std::strerror(errno) + ".");
  }
  std::string folder_pattern = (fs::temp_directory_path() / "tarn-ntlm-XXXXXX").string();
  if (!mkdtemp(folder_pattern.data())) {  // made for the service's user alone (0700)
    return Status(StatusCode::kIoError,
                  std::string("Cannot make a private folder for the NTLM keys: ") +
                      std::strerror(errno) + ".");
  }
  const fs::path folder = folder_pattern;
  std::unique_ptr<NtlmHashFile> file(new NtlmHashFile(folder, folder / "keys"));
  const int fd = open(file->path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Status(StatusCode::kIoError,
                  "Cannot write the NTLM keys: " + std::string(std::strerror(errno)) + ".");
  }
  std::string keys;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    keys += line.substr(0, first) + '\\' + line.substr(first + 1, second - first - 1) +
            ":0:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:" + NtHash(line.substr(second + 1)) +
            ":[U          ]:LCT-00000000:\n";
    std::fill(line.begin(), line.end(), '\0');
  }
  const bool written = write(fd, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  std::fill(keys.begin(), keys.end(), '\0');
  if (close(fd) != 0 || !written) {
    return Status(StatusCode::kIoError, "Cannot write the NTLM keys.");
  }
  return file;
}

NtlmHashFile::~NtlmHashFile() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

}  // namespace service
