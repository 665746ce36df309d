// The NTLM user file as the service hands it to the security library: derived once at start
// from the documented "DOMAIN:user:password" file into the form that carries each password's NT
// hash instead ("DOMAIN\user:0:<no LM hash>:<NT hash>:[U          ]:LCT-00000000:", the Samba
// password file's). Read so, the mechanism keys no password at each sign-in: a sign-in costs
// less, and takes none of the memory the mechanism's hashing keeps. The file lives in a folder
// only the service's user may enter and goes with the object.
#pragma once

#include <filesystem>
#include <memory>

#include "service/store/status.h"

namespace service {

class NtlmHashFile {
 public:
  // Derives the file from `user_file`; comment lines (#) and lines without two colons are left
  // out, as the mechanism leaves them. kIoError when the file cannot be read or written.
  static Result<std::unique_ptr<NtlmHashFile>> Derive(const std::filesystem::path& user_file);

  // Removes the file and its folder.
  ~NtlmHashFile();
  NtlmHashFile(const NtlmHashFile&) = delete;
  NtlmHashFile& operator=(const NtlmHashFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  NtlmHashFile(std::filesystem::path folder, std::filesystem::path path)
      : folder_(std::move(folder)), path_(std::move(path)) {}

  const std::filesystem::path folder_;
  const std::filesystem::path path_;
};

}  // namespace service
