#include "soap/ntlm_key_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/text.h"
#include "soap/md4.h"

namespace soap {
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
  const auto digest = Md4({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  std::string hex;
  for (std::uint8_t byte : digest) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  std::fill(bytes.begin(), bytes.end(), '\0');
  return hex;
}

// The folders of the key files alive, removed at exit should their objects outlive it (the
// credentials holding them are kept for the process): no key stays on disk past the process.
class LiveFolders {
 public:
  static LiveFolders& Get() {
    // Never destroyed, so that it outlasts every key file, whatever the order of exit.
    static LiveFolders* const folders = [] {
      auto* made = new LiveFolders;
      std::atexit([] { Get().RemoveAll(); });
      return made;
    }();
    return *folders;
  }

  void Add(const fs::path& folder) {
    std::lock_guard held(lock_);
    folders_.insert(folder);
  }
  void Remove(const fs::path& folder) {
    std::lock_guard held(lock_);
    folders_.erase(folder);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

 private:
  void RemoveAll() {
    std::lock_guard held(lock_);
    for (const fs::path& folder : folders_) {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
    folders_.clear();
  }

  std::mutex lock_;
  std::set<fs::path> folders_;
};

// Whether `line` is in the keys form already: "NAME:<uid>:<LM hash or X's>:<NT hash>:[flags]:...".
bool IsKeyLine(std::string_view line) {
  std::string_view fields[5];
  for (std::string_view& field : fields) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    field = line.substr(0, colon);
    line.remove_prefix(colon + 1);
  }
  const auto all = [](std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
  };
  constexpr std::string_view kHex = "0123456789ABCDEFabcdef";
  return all(fields[1], "0123456789") && fields[2].size() == 32 &&
         (all(fields[2], kHex) || all(fields[2], "X")) && fields[3].size() == 32 &&
         all(fields[3], kHex) && fields[4].size() >= 2 && fields[4].front() == '[' &&
         fields[4].back() == ']';
}

HRESULT Failed(const std::string& what, std::string* error_text) {
  *error_text = what + ": " + std::strerror(errno);
  return WS_E_SECURITY_SYSTEM_FAILURE;
}

}  // namespace

HRESULT NtlmKeyFile::Derive(const fs::path& user_file, std::unique_ptr<NtlmKeyFile>* file,
                            std::string* error_text) {
  file->reset();
  std::ifstream in(user_file);
  if (!in) return Failed("cannot read the NTLM user file " + user_file.string(), error_text);
  std::string folder_pattern = (fs::temp_directory_path() / "tarn-ntlm-XXXXXX").string();
  if (!mkdtemp(folder_pattern.data())) {  // made for this process's user alone (0700)
    return Failed("cannot make a private folder for the NTLM keys", error_text);
  }
  const fs::path folder = folder_pattern;
  LiveFolders::Get().Add(folder);
  std::unique_ptr<NtlmKeyFile> derived(new NtlmKeyFile(folder, folder / "keys"));
  const int fd = open(derived->path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Failed("cannot write the NTLM keys", error_text);
  std::string keys;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (IsKeyLine(line)) {
      keys += line + '\n';
      continue;
    }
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
  if (close(fd) != 0 || !written) return Failed("cannot write the NTLM keys", error_text);
  *file = std::move(derived);
  return S_OK;
}

HRESULT NtlmKeyFile::DeriveAsDefault(const fs::path& user_file, std::unique_ptr<NtlmKeyFile>* file,
                                     std::string* error_text) {
  HRESULT hr = Derive(user_file, file, error_text);
  if (SUCCEEDED(hr)) setenv("NTLM_USER_FILE", (*file)->path().c_str(), 1);
  return hr;
}

NtlmKeyFile::~NtlmKeyFile() {
  LiveFolders::Get().Remove(folder_);
}

}  // namespace soap
