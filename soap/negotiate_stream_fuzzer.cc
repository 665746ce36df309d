// Any bytes as what the other side of a Negotiate stream sends, to a client and to a server
// (the first input byte chooses): the handshake messages, then, should one ever complete, data
// messages. Nothing may crash or wait; every failure is one of the stream's own.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "soap/negotiate_stream.h"
#include "soap/ntlm_key_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reads the peer's bytes from the input, in pieces of a size the input chooses, and keeps
// nothing of what is written.
class ScriptedPeer final : public soap::Stream {
 public:
  ScriptedPeer(std::span<const std::uint8_t> bytes, std::size_t piece)
      : bytes_(bytes), piece_(piece) {}

  HRESULT Write(std::span<const std::uint8_t>, soap::Deadline) override { return S_OK; }
  HRESULT Read(std::span<std::uint8_t> buffer, soap::Deadline, std::size_t* received) override {
    *received = std::min({buffer.size(), bytes_.size(), piece_});
    std::copy_n(bytes_.begin(), *received, buffer.begin());
    bytes_ = bytes_.subspan(*received);
    return S_OK;
  }
  void ShutdownWrite() override {}

 private:
  std::span<const std::uint8_t> bytes_;
  const std::size_t piece_;
};

// The failures a stream may report for bytes a peer chose.
bool Expected(HRESULT hr) {
  return hr == WS_E_INVALID_FORMAT || hr == WS_E_SECURITY_VERIFICATION_FAILURE ||
         hr == WS_E_SECURITY_SYSTEM_FAILURE || hr == WS_E_ENDPOINT_DISCONNECTED;
}

// One NTLM account for both sides, in a file of this process's own.
const std::string& UserFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/tarn-negotiate-fuzz-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    static const std::filesystem::path folder = pattern;
    std::atexit([] { std::filesystem::remove_all(folder); });
    const std::string file = (folder / "users").string();
    std::ofstream(file) << "FUZZ:alice:a-password\n";
    // Named by its keys, as the service names its own: no password is keyed at each handshake.
    static std::unique_ptr<soap::NtlmKeyFile> keys;
    std::string error;
    Check(SUCCEEDED(soap::NtlmKeyFile::DeriveAsDefault(file, &keys, &error)));
    return file;
  }();
  return path;
}

void ReadAll(soap::NegotiateStream& stream) {
  std::uint8_t buffer[512];
  for (;;) {
    std::size_t received = 0;
    const HRESULT hr = stream.Read(buffer, soap::kNoDeadline, &received);
    if (FAILED(hr)) return Check(Expected(hr));
    if (received == 0) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool server = data[0] & 1;
  const std::size_t piece = 1 + data[1];
  auto peer = std::make_unique<ScriptedPeer>(std::span(data + 2, size - 2), piece);
  std::unique_ptr<soap::NegotiateStream> secured;
  std::string error;
  HRESULT hr;
  if (server) {
    soap::NegotiateServerSettings settings;
    settings.user_file = UserFile();
    settings.service_name = "host@localhost";
    hr = soap::NegotiateStream::Server(std::move(peer), settings, soap::kNoDeadline, &secured,
                                       &error);
  } else {
    UserFile();
    hr = soap::NegotiateStream::Client(std::move(peer), {}, soap::kNoDeadline, &secured, &error);
  }
  if (FAILED(hr)) return Check(Expected(hr)), 0;
  ReadAll(*secured);
  return 0;
}
