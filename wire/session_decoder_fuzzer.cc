// Hostile sessions: any bytes as the two streams of a session. Decoding must not crash, and
// bytes fed in pieces must read as the same bytes fed whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>

#include "wire/record_printer.h"
#include "wire/session_decoder.h"

namespace {

// The records of the session, as text; each direction fed in pieces of `piece` bytes.
std::string Decode(std::span<const std::uint8_t> client, std::span<const std::uint8_t> server,
                   std::size_t piece) {
  std::ostringstream out;
  wire::RecordPrinter printer(out, {});
  wire::SessionDecoder session(wire::XmlStyle::kExact,
                               [&](const wire::WireRecord& record) { printer.Print(record); });
  for (auto [direction, bytes] : {std::pair{wire::Direction::kClientToServer, client},
                                  std::pair{wire::Direction::kServerToClient, server}}) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      session.Feed(direction, bytes.subspan(at, std::min(piece, bytes.size() - at)));
    }
  }
  session.Finish();
  return out.str();
}

}  // namespace

// The first two bytes say how many of the rest the client sent, the third the piece size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::span<const std::uint8_t> input(data + 3, size - 3);
  const std::size_t split = std::min<std::size_t>(data[0] | data[1] << 8, input.size());
  const std::size_t piece = 1 + data[2] % 16;
  const auto client = input.first(split);
  const auto server = input.subspan(split);
  if (Decode(client, server, piece) != Decode(client, server, input.size() + 1)) std::abort();
  wire::SessionDecoder recorded(wire::XmlStyle::kReadable, [](const wire::WireRecord&) {});
  recorded.DecodeRecorded(client, server);
  return 0;
}
