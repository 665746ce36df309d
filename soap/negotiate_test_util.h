// Test helpers for Negotiate: a scratch NTLM user file for the process, and a stream wrapper
// that records what crosses it and can damage a write.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "soap/ntlm_key_file.h"
#include "soap/stream.h"

namespace soap::testing {

// Writes `lines` ("DOMAIN:user:password") to a file in a fresh temporary directory; with
// `as_default` the process's NTLM_USER_FILE names the keys derived from it, as the service names
// its own (NtlmKeyFile::DeriveAsDefault). Removed with the object.
class ScratchUserFile {
 public:
  explicit ScratchUserFile(const std::string& lines, bool as_default = true) {
    char pattern[] = "/tmp/tarn-ntlm-XXXXXX";
    directory_ = mkdtemp(pattern);
    path_ = directory_ + "/users";
    std::ofstream(path_) << lines;
    if (as_default) UseAsDefault();
  }
  ~ScratchUserFile() { std::filesystem::remove_all(directory_); }

  const std::string& path() const { return path_; }

  // Names this file's keys in NTLM_USER_FILE.
  void UseAsDefault() {
    std::string error;
    ASSERT_EQ(NtlmKeyFile::DeriveAsDefault(path_, &keys_, &error), S_OK) << error;
  }

 private:
  std::string directory_;
  std::string path_;
  std::unique_ptr<NtlmKeyFile> keys_;
};

// Passes everything through to `inner`, keeping a copy of the bytes in each direction.
class RecordingStream final : public Stream {
 public:
  explicit RecordingStream(std::unique_ptr<Stream> inner) : inner_(std::move(inner)) {}

  HRESULT Write(std::span<const std::uint8_t> bytes, Deadline deadline) override {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    if (flip_at_ >= 0 && static_cast<std::size_t>(flip_at_) < copy.size()) {
      copy[flip_at_] ^= 0x01;
      flip_at_ = -1;
    }
    written_.insert(written_.end(), copy.begin(), copy.end());
    return inner_->Write(copy, deadline);
  }
  HRESULT Read(std::span<std::uint8_t> buffer, Deadline deadline, std::size_t* received) override {
    HRESULT hr = inner_->Read(buffer, deadline, received);
    read_.insert(read_.end(), buffer.begin(), buffer.begin() + *received);
    return hr;
  }
  void ShutdownWrite() override { inner_->ShutdownWrite(); }

  // Changes one bit of byte `offset` of the next write.
  void FlipNextWrite(int offset) { flip_at_ = offset; }

  const std::vector<std::uint8_t>& written() const { return written_; }
  const std::vector<std::uint8_t>& read() const { return read_; }

 private:
  std::unique_ptr<Stream> inner_;
  std::vector<std::uint8_t> written_;
  std::vector<std::uint8_t> read_;
  int flip_at_ = -1;
};

// Whether `needle` appears anywhere in `haystack`.
inline bool Contains(const std::vector<std::uint8_t>& haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

}  // namespace soap::testing
