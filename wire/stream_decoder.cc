#include "wire/stream_decoder.h"

#include <algorithm>
#include <cstdio>

#include "soap/negotiate_frame.h"
#include "wire/envelope_decoder.h"

namespace wire {
namespace {

using soap::framing::FrameDecoder;
using soap::framing::RecordType;
using soap::negotiate::MessageId;

FrameDecoder::Role RoleReading(Direction direction) {
  // The decoder reading what a client sends plays the server, and the other way round.
  return direction == Direction::kClientToServer ? FrameDecoder::Role::kServer
                                                 : FrameDecoder::Role::kClient;
}

std::string FramingFailure(HRESULT hr) {
  if (hr == WS_E_NOT_SUPPORTED) return "a framing version, mode or encoding other than net.tcp's";
  if (hr == WS_E_QUOTA_EXCEEDED) return "a via, upgrade or fault string over its limit";
  return "malformed framing, or a record out of place";
}

const char* HandshakeName(MessageId id) {
  switch (id) {
    case MessageId::kHandshakeDone:
      return "done";
    case MessageId::kHandshakeError:
      return "error";
    case MessageId::kHandshakeInProgress:
      break;
  }
  return "in progress";
}

}  // namespace

StreamDecoder::StreamDecoder(Direction direction, XmlStyle style)
    : direction_(direction), style_(style), framing_(RoleReading(direction)), reader_(&session_) {}

WireRecord StreamDecoder::Record(RecordKind kind) {
  WireRecord record;
  record.direction = direction_;
  record.kind = kind;
  record.offset = record_start_;
  return record;
}

WireRecord StreamDecoder::Broken(std::string why) {
  phase_ = Phase::kBroken;
  WireRecord record = Record(RecordKind::kBroken);
  char where[48];
  std::snprintf(where, sizeof where, " at byte %llu",
                static_cast<unsigned long long>(record_start_));
  record.text = why + where + "; the rest of this direction is skipped";
  return record;
}

void StreamDecoder::Decode(std::span<const std::uint8_t> bytes, std::size_t* consumed,
                           std::optional<WireRecord>* record) {
  record->reset();
  *consumed = 0;
  switch (phase_) {
    case Phase::kFraming:
      DecodeFraming(bytes, consumed, record);
      break;
    case Phase::kHandshake:
    case Phase::kSealed:
      DecodeNegotiate(bytes, consumed, record);
      break;
    case Phase::kBroken:
      *consumed = bytes.size();
      break;
  }
  offset_ += *consumed;
}

void StreamDecoder::DecodeFraming(std::span<const std::uint8_t> bytes, std::size_t* consumed,
                                  std::optional<WireRecord>* record) {
  if (framing_.between_records()) record_start_ = offset_;
  HRESULT hr = framing_.Decode(bytes, consumed);
  if (FAILED(hr)) {
    record_start_ = offset_ + *consumed;
    *record = Broken(FramingFailure(hr));
    *consumed = bytes.size();
    return;
  }
  if (framing_.has_record()) *record = FramingRecord();
}

std::optional<WireRecord> StreamDecoder::FramingRecord() {
  switch (framing_.record()) {
    case RecordType::kVersion:
    case RecordType::kMode:
      return std::nullopt;  // shown with the via and encoding, as one preamble
    case RecordType::kVia:
      via_ = framing_.text();
      return std::nullopt;
    case RecordType::kKnownEncoding: {
      WireRecord record = Record(RecordKind::kPreamble);
      record.offset = 0;
      record.text = via_;
      return record;
    }
    case RecordType::kUpgradeRequest: {
      WireRecord record = Record(RecordKind::kUpgradeRequest);
      record.text = framing_.text();
      // The client waits for the response; what it sends next belongs to the upgraded stream.
      if (record.text == soap::framing::kNegotiateUpgrade) phase_ = Phase::kHandshake;
      return record;
    }
    case RecordType::kUpgradeResponse:
      phase_ = Phase::kHandshake;
      return Record(RecordKind::kUpgradeResponse);
    case RecordType::kPreambleEnd:
      return Record(RecordKind::kPreambleEnd);
    case RecordType::kPreambleAck:
      return Record(RecordKind::kPreambleAck);
    case RecordType::kSizedEnvelope:
      return DecodeEnvelope(framing_.TakeEnvelope());
    case RecordType::kEnd:
      return Record(RecordKind::kEnd);
    case RecordType::kFault: {
      WireRecord record = Record(RecordKind::kFault);
      record.text = framing_.text();
      return record;
    }
    default:
      return std::nullopt;
  }
}

WireRecord StreamDecoder::DecodeEnvelope(std::span<const std::uint8_t> payload) {
  WireRecord record = Record(RecordKind::kEnvelope);
  record.size = payload.size();
  wire::DecodeEnvelope(payload, session_, reader_, style_, &record.envelope);
  return record;
}

void StreamDecoder::DecodeNegotiate(std::span<const std::uint8_t> bytes, std::size_t* consumed,
                                    std::optional<WireRecord>* record) {
  std::size_t pos = 0;
  if (!in_message_) {
    const bool handshake = phase_ == Phase::kHandshake;
    const std::size_t header_size =
        handshake ? soap::negotiate::kHandshakeHeaderSize : soap::negotiate::kDataHeaderSize;
    if (header_.empty()) record_start_ = offset_;
    pos = std::min(bytes.size(), header_size - header_.size());
    header_.insert(header_.end(), bytes.begin(), bytes.begin() + pos);
    if (header_.size() < header_size) {
      *consumed = pos;
      return;
    }
    HRESULT hr = handshake ? StartHandshakeMessage() : StartDataMessage();
    header_.clear();
    if (FAILED(hr)) {
      *record = Broken(handshake ? "a malformed Negotiate handshake message"
                                 : "a malformed Negotiate data message");
      *consumed = bytes.size();
      return;
    }
  }
  const std::size_t take = std::min(bytes.size() - pos, remaining_);
  if (handshake_id_ == MessageId::kHandshakeError) {
    // The code is in the first bytes of the payload; the rest, if any, is ignored.
    const std::size_t keep =
        std::min(take, soap::negotiate::kErrorPayloadSize - error_code_.size());
    error_code_.insert(error_code_.end(), bytes.begin() + pos, bytes.begin() + pos + keep);
  }
  pos += take;
  remaining_ -= take;
  *consumed = pos;
  if (remaining_ == 0) *record = CompleteNegotiateMessage();
}

HRESULT StreamDecoder::StartHandshakeMessage() {
  soap::negotiate::HandshakeHeader header;
  HRESULT hr = soap::negotiate::ReadHandshakeHeader(
      std::span<const std::uint8_t, soap::negotiate::kHandshakeHeaderSize>(header_), &header);
  if (FAILED(hr)) return hr;
  message_ = Record(RecordKind::kHandshake);
  message_.size = header.payload_size;
  handshake_id_ = header.id;
  error_code_.clear();
  remaining_ = header.payload_size;
  in_message_ = true;
  return S_OK;
}

HRESULT StreamDecoder::StartDataMessage() {
  std::size_t size = 0;
  HRESULT hr = soap::negotiate::ReadDataHeader(
      std::span<const std::uint8_t, soap::negotiate::kDataHeaderSize>(header_), &size);
  if (FAILED(hr)) return hr;
  message_ = Record(RecordKind::kSealed);
  message_.size = size;
  remaining_ = size;
  in_message_ = true;
  return S_OK;
}

WireRecord StreamDecoder::CompleteNegotiateMessage() {
  in_message_ = false;
  if (message_.kind == RecordKind::kHandshake) {
    message_.text = HandshakeName(handshake_id_);
    if (handshake_id_ == MessageId::kHandshakeError) {
      char code[16];
      std::snprintf(
          code, sizeof code, " 0x%08X",
          static_cast<unsigned>(soap::negotiate::HandshakeErrorCode(
              std::span<const std::uint8_t, soap::negotiate::kErrorPayloadSize>(error_code_))));
      message_.text += code;
    }
    // A side's handshake ends with its done (or error) message; sealed data follows.
    if (handshake_id_ != MessageId::kHandshakeInProgress) phase_ = Phase::kSealed;
  }
  return std::move(message_);
}

void StreamDecoder::EndHandshake() {
  if (phase_ == Phase::kHandshake && !in_message_ && header_.empty()) phase_ = Phase::kSealed;
}

std::optional<WireRecord> StreamDecoder::Finish() {
  switch (phase_) {
    case Phase::kFraming:
      if (framing_.between_records()) return std::nullopt;
      return Broken("the stream ends inside a framing record");
    case Phase::kHandshake:
    case Phase::kSealed:
      if (!in_message_ && header_.empty()) return std::nullopt;
      return Broken("the stream ends inside a Negotiate message");
    case Phase::kBroken:
      break;
  }
  return std::nullopt;
}

}  // namespace wire
