// An NTLM user file as the security mechanism is given it: derived from the documented
// "DOMAIN:user:password" file into the form that carries each password's NT hash instead
// ("DOMAIN\user:0:<no LM hash>:<NT hash>:[U          ]:LCT-00000000:", the Samba password
// file's). Read so, the mechanism keys no password, neither when a credential is acquired nor at
// each accepted sign-in: a sign-in costs less, and the mechanism fetches none of the digests it
// never frees. The file lives in a folder only this process's user may enter, and goes with the
// object, or at the process's exit should the object outlive it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/errors.h"

namespace soap {

class NtlmKeyFile {
 public:
  // Derives the file from `user_file`; comment lines (#) and lines without two colons are left
  // out, as the mechanism leaves them, and lines already in the keys form are kept as they are.
  // WS_E_SECURITY_SYSTEM_FAILURE when the file cannot be read or written, the reason in
  // *error_text.
  static HRESULT Derive(const std::filesystem::path& user_file, std::unique_ptr<NtlmKeyFile>* file,
                        std::string* error_text);

  // Derives the file from `user_file` and names it in NTLM_USER_FILE, the file the mechanism
  // reads for a process's default credentials (a server's without a user file of its own reads
  // it again at each handshake). Call before any thread starts; the keys stay named until *file
  // goes. Failures as Derive's, NTLM_USER_FILE then unchanged.
  static HRESULT DeriveAsDefault(const std::filesystem::path& user_file,
                                 std::unique_ptr<NtlmKeyFile>* file, std::string* error_text);

  // Removes the file and its folder.
  ~NtlmKeyFile();
  NtlmKeyFile(const NtlmKeyFile&) = delete;
  NtlmKeyFile& operator=(const NtlmKeyFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  NtlmKeyFile(std::filesystem::path folder, std::filesystem::path path)
      : folder_(std::move(folder)), path_(std::move(path)) {}

  const std::filesystem::path folder_;
  const std::filesystem::path path_;
};

}  // namespace soap
