// A whole net.tcp session, both directions: each direction through its stream decoder, the
// client told when the service's handshake is done, and every envelope named after the
// contract's operation (a request by its action; a reply by its action, or a fault by the
// request it relates to).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "wire/stream_decoder.h"
#include "wire/wire_record.h"
#include "wire/xml_text.h"

namespace wire {

using RecordSink = std::function<void(const WireRecord& record)>;
using TimePoint = std::chrono::system_clock::time_point;

class SessionDecoder {
 public:
  // `sink` receives each record as it is complete.
  SessionDecoder(XmlStyle style, RecordSink sink);

  // Bytes that crossed in `direction`, at `time` when known. Bytes must be given in the order
  // they crossed: a client's bytes after the service's answer they wait for.
  void Feed(Direction direction, std::span<const std::uint8_t> bytes,
            std::optional<TimePoint> time = std::nullopt);

  // An envelope that crossed in the clear (a relay that ends the security on both sides).
  void FeedEnvelope(Direction direction, std::span<const std::uint8_t> payload,
                    std::optional<TimePoint> time = std::nullopt);

  // Both directions ended: reports what was left inside a record.
  void Finish();

  // Reads a session recorded as its two streams, without times: the records in the order of a
  // request-reply session, each side's records up to one that waits for the other side, then
  // the other side's up to its answer.
  void DecodeRecorded(std::span<const std::uint8_t> client_to_server,
                      std::span<const std::uint8_t> server_to_client);

 private:
  StreamDecoder& DecoderOf(Direction direction);
  // Sets the record's time and operation, and ends the client's handshake after the service's.
  void Annotate(WireRecord& record, std::optional<TimePoint> time);
  void Deliver(WireRecord& record, std::optional<TimePoint> time);
  void NameOperation(Envelope& envelope);

  const RecordSink sink_;
  StreamDecoder client_;
  StreamDecoder server_;
  // The operation of each request seen, by its message id, so that a fault names its request's.
  std::unordered_map<std::string, std::string> requests_;
};

}  // namespace wire
