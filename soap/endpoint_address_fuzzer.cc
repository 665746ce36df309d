// Reads any text as a net.tcp endpoint address. An address that parses has a host, a port and a
// path that starts with "/"; written back from those parts it parses to the same parts, and as
// the via of a preamble it reaches a server's framing decoder byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "soap/endpoint_address.h"
#include "soap/framing_decoder.h"
#include "soap/framing_encoder.h"

namespace {

using soap::framing::FrameDecoder;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Written(const soap::EndpointAddress& address) {
  // A host that could be read as a port, or as a bracketed host of its own, is bracketed.
  const bool bracket = address.host.find(':') != std::string::npos || address.host.front() == '[';
  const std::string host = bracket ? "[" + address.host + "]" : address.host;
  return "net.tcp://" + host + ":" + std::to_string(address.port) + address.path;
}

// The via a server reads from the preamble `url` opens a session with.
void CheckVia(const std::string& url) {
  std::vector<std::uint8_t> preamble;
  if (FAILED(soap::framing::AppendPreamble(url, &preamble))) {
    Check(url.size() > soap::framing::kMaxViaLength);
    return;
  }
  FrameDecoder decoder(FrameDecoder::Role::kServer);
  std::span<const std::uint8_t> rest(preamble);
  while (!rest.empty()) {
    std::size_t consumed = 0;
    Check(SUCCEEDED(decoder.Decode(rest, &consumed)));
    rest = rest.subspan(consumed);
    if (decoder.has_record() && decoder.record() == soap::framing::RecordType::kVia) {
      Check(decoder.text() == url);
      return;
    }
  }
  std::abort();  // the preamble carried no via
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  soap::EndpointAddress address;
  if (FAILED(soap::ParseEndpointAddress(url, &address))) return 0;
  Check(!address.host.empty() && address.port != 0 && address.path.starts_with('/'));
  Check(address.url == url);

  soap::EndpointAddress again;
  Check(SUCCEEDED(soap::ParseEndpointAddress(Written(address), &again)));
  Check(again.host == address.host && again.port == address.port && again.path == address.path);
  CheckVia(url);
  return 0;
}
