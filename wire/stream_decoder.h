// One direction of a net.tcp session read as it arrives, in any split: message framing through
// the project's framing decoder, the Negotiate stream's messages after an upgrade (their kinds
// and sizes, never their contents), and each sized envelope through the envelope decoder, with
// the sender's session dictionary carried from one envelope to the next.
//
//   StreamDecoder decoder(Direction::kClientToServer, XmlStyle::kReadable);
//   std::size_t consumed = 0;
//   std::optional<WireRecord> record;
//   decoder.Decode(bytes, &consumed, &record);  // then drop `consumed` bytes
//
// Bad bytes become a kBroken record, never a failure: a malformed envelope is reported and the
// next one read, since its framing says where it ends; once the framing or a Negotiate message
// is broken nothing more of the direction can be placed, and the rest is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "soap/binary_xml_reader.h"
#include "soap/framing_decoder.h"
#include "soap/negotiate_format.h"
#include "soap/session_dictionary.h"
#include "wire/wire_record.h"
#include "wire/xml_text.h"

namespace wire {

class StreamDecoder {
 public:
  StreamDecoder(Direction direction, XmlStyle style);

  // Consumes bytes until a record is complete or `bytes` runs out, and sets *consumed; sets
  // *record to the record completed, if any (its time is the caller's to set).
  void Decode(std::span<const std::uint8_t> bytes, std::size_t* consumed,
              std::optional<WireRecord>* record);

  // The direction ended: a kBroken record when it ended inside a record, else nothing.
  std::optional<WireRecord> Finish();

  // An envelope seen in the clear by a relay that ends the security on both sides.
  WireRecord DecodeEnvelope(std::span<const std::uint8_t> payload);

  // The peer's handshake is done, so that the client's next bytes are Negotiate data messages
  // (a client need not mark its own last handshake message as the last).
  void EndHandshake();

  // Whether everything after this point is skipped.
  bool broken() const { return phase_ == Phase::kBroken; }

 private:
  enum class Phase : std::uint8_t { kFraming, kHandshake, kSealed, kBroken };

  void DecodeFraming(std::span<const std::uint8_t> bytes, std::size_t* consumed,
                     std::optional<WireRecord>* record);
  std::optional<WireRecord> FramingRecord();
  void DecodeNegotiate(std::span<const std::uint8_t> bytes, std::size_t* consumed,
                       std::optional<WireRecord>* record);
  HRESULT StartHandshakeMessage();
  HRESULT StartDataMessage();
  WireRecord CompleteNegotiateMessage();
  WireRecord Record(RecordKind kind);
  WireRecord Broken(std::string why);

  const Direction direction_;
  const XmlStyle style_;
  Phase phase_ = Phase::kFraming;
  soap::framing::FrameDecoder framing_;
  soap::ReaderSession session_;
  soap::BinaryXmlReader reader_;  // of session_, kept so that its buffers are reused
  std::string via_;
  std::uint64_t offset_ = 0;        // bytes consumed so far
  std::uint64_t record_start_ = 0;  // of the record being read
  // The Negotiate message being read: the bytes of its header, then the record it makes and
  // what remains of its token or sealed bytes, which are passed over (only an error message's
  // code is kept).
  std::vector<std::uint8_t> header_;
  bool in_message_ = false;
  WireRecord message_;
  std::size_t remaining_ = 0;
  soap::negotiate::MessageId handshake_id_ = soap::negotiate::MessageId::kHandshakeInProgress;
  std::vector<std::uint8_t> error_code_;
};

}  // namespace wire
