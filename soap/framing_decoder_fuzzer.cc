// Feeds arbitrary bytes to the framing decoder in both roles, whole and split where the input's
// first byte says: it must never crash, and the split must not change what it reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "soap/framing_decoder.h"

namespace {

using soap::framing::FrameDecoder;

// The records and the final status, as text.
std::string Decode(FrameDecoder::Role role, const std::uint8_t* data, std::size_t size,
                   std::size_t split) {
  FrameDecoder::Limits limits;
  limits.max_envelope_size = 4096;
  FrameDecoder decoder(role, limits);
  std::string trace;
  for (auto [begin, end] : {std::pair{std::size_t{0}, split}, std::pair{split, size}}) {
    while (begin < end) {
      std::size_t consumed = 0;
      const HRESULT hr = decoder.Decode({data + begin, end - begin}, &consumed);
      if (FAILED(hr)) return trace + "error " + std::to_string(hr);
      if (consumed == 0 && !decoder.has_record()) std::abort();  // no progress
      begin += consumed;
      if (!decoder.has_record()) continue;
      trace += std::to_string(static_cast<int>(decoder.record())) + ":" + decoder.text() + ":" +
               std::to_string(decoder.TakeEnvelope().size()) + ";";
    }
  }
  return trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t split = data[0] % size;
  for (auto role : {FrameDecoder::Role::kServer, FrameDecoder::Role::kClient}) {
    if (Decode(role, data, size, 0) != Decode(role, data, size, split)) std::abort();
  }
  return 0;
}
