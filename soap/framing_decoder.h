// Reads message framing records [MC-NMF] as they arrive, in any split; see framing_format.h for
// the grammar it holds the peer to.
//
//   FrameDecoder decoder(FrameDecoder::Role::kClient);
//   size_t consumed = 0;
//   HRESULT hr = decoder.Decode(bytes, &consumed);  // then drop `consumed` bytes
//   if (decoder.has_record()) { ... decoder.record() ... }
//
// A call stops after the record it completes, never reading into the next one, so the caller can
// act between records: answer an upgrade request and move to the upgraded stream, or send the
// preamble ack. Not thread-safe; one decoder reads one direction of one connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "soap/framing_fault.h"
#include "soap/framing_format.h"

namespace soap::framing {

class FrameDecoder {
 public:
  // kServer reads what a client sends (preamble, envelopes, end); kClient reads what a server
  // sends (upgrade responses, ack or fault, envelopes, end or fault).
  enum class Role : std::uint8_t { kServer = 0, kClient = 1 };

  struct Limits {
    std::size_t max_via_length = kMaxViaLength;
    std::uint32_t max_envelope_size = kMaxEnvelopeSize;
  };

  explicit FrameDecoder(Role role) : FrameDecoder(role, Limits{}) {}
  FrameDecoder(Role role, Limits limits);

  // Consumes bytes until one record is complete or `bytes` runs out, and sets *consumed (also on
  // failure: the bytes up to the offending one). Errors, after which every call fails alike:
  // WS_E_INVALID_FORMAT for malformed bytes or a record out of place; WS_E_NOT_SUPPORTED for a
  // version, mode or encoding this stack does not speak; WS_E_QUOTA_EXCEEDED for a via, upgrade,
  // fault string or envelope over its limit. rejection() then names the framing fault a server
  // answers with.
  HRESULT Decode(std::span<const std::uint8_t> bytes, std::size_t* consumed);

  // Whether the last call completed a record, and which.
  bool has_record() const { return has_record_; }
  RecordType record() const { return record_; }

  // The via, upgrade content type or fault string of the record just completed (raw bytes; the
  // caller judges them).
  const std::string& text() const { return text_; }

  // The payload of the sized envelope just completed; leaves the decoder's copy empty.
  std::vector<std::uint8_t> TakeEnvelope() { return std::move(payload_); }

  // Whether the decoder stands between records (an orderly end of the stream is allowed here).
  bool between_records() const { return state_ == State::kRecordType; }

  // After an end or fault record nothing more may follow.
  bool finished() const { return phase_ == Phase::kFinished; }

  // After a failure: the framing fault a server answers the offending input with, or
  // kUnrecognized when the input is merely malformed (the server just closes).
  FramingFault rejection() const { return rejection_; }

 private:
  // Where in a record the decoder stands.
  enum class State : std::uint8_t {
    kRecordType = 0,
    kVersionMajor = 1,
    kVersionMinor = 2,
    kModeValue = 3,
    kEncodingValue = 4,
    kLength = 5,   // the multi-byte int31 of a via, upgrade, fault or envelope
    kText = 6,     // the bytes of a via, upgrade or fault string
    kPayload = 7,  // the bytes of an envelope
    kFailed = 8,
  };

  // Where in the grammar the stream stands: which records may come next.
  enum class Phase : std::uint8_t {
    kVersion = 0,
    kMode = 1,
    kVia = 2,
    kEncoding = 3,
    kUpgradeOrPreambleEnd = 4,
    kAwaitingAck = 5,  // client role: upgrade responses, then the ack or a fault
    kSession = 6,      // envelopes until end (or, client role, a fault)
    kFinished = 7,
  };

  bool Expects(RecordType type) const;
  HRESULT StartRecord(std::uint8_t type_byte);
  HRESULT ReadLengthByte(std::uint8_t byte);
  HRESULT StartBody();
  void Complete(Phase next);
  void CompleteText();
  HRESULT Fail(HRESULT hr, FramingFault rejection);

  const Role role_;
  const Limits limits_;
  State state_ = State::kRecordType;
  Phase phase_;
  HRESULT failure_ = S_OK;
  FramingFault rejection_ = FramingFault::kUnrecognized;

  RecordType record_ = RecordType::kVersion;
  bool has_record_ = false;
  std::uint32_t length_ = 0;      // of the text or payload being read
  std::size_t length_bytes_ = 0;  // bytes of the int31 read so far
  std::string text_;
  std::vector<std::uint8_t> payload_;
};

}  // namespace soap::framing
