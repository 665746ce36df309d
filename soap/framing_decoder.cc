// The framing decoder: one byte-driven step per state, the grammar checked as each record starts.
#include "soap/framing_decoder.h"

#include <algorithm>

namespace soap::framing {

FrameDecoder::FrameDecoder(Role role, Limits limits)
    : role_(role),
      limits_(limits),
      phase_(role == Role::kServer ? Phase::kVersion : Phase::kAwaitingAck) {}

bool FrameDecoder::Expects(RecordType type) const {
  switch (phase_) {
    case Phase::kVersion:
      return type == RecordType::kVersion;
    case Phase::kMode:
      return type == RecordType::kMode;
    case Phase::kVia:
      return type == RecordType::kVia;
    case Phase::kEncoding:
      return type == RecordType::kKnownEncoding;
    case Phase::kUpgradeOrPreambleEnd:
      return type == RecordType::kUpgradeRequest || type == RecordType::kPreambleEnd;
    case Phase::kAwaitingAck:
      return type == RecordType::kUpgradeResponse || type == RecordType::kPreambleAck ||
             type == RecordType::kFault;
    case Phase::kSession:
      return type == RecordType::kSizedEnvelope || type == RecordType::kEnd ||
             (type == RecordType::kFault && role_ == Role::kClient);
    case Phase::kFinished:
      return false;
  }
  return false;
}

HRESULT FrameDecoder::Fail(HRESULT hr, FramingFault rejection) {
  state_ = State::kFailed;
  failure_ = hr;
  rejection_ = rejection;
  return hr;
}

void FrameDecoder::Complete(Phase next) {
  state_ = State::kRecordType;
  phase_ = next;
  has_record_ = true;
}

HRESULT FrameDecoder::StartRecord(std::uint8_t type_byte) {
  const auto type = static_cast<RecordType>(type_byte);
  if (!Expects(type)) {
    // A server that is handed another encoding says which fault it is; anything else out of
    // place is malformed.
    if (phase_ == Phase::kEncoding && type == RecordType::kExtensibleEncoding) {
      return Fail(WS_E_NOT_SUPPORTED, FramingFault::kContentTypeInvalid);
    }
    return Fail(WS_E_INVALID_FORMAT, FramingFault::kUnrecognized);
  }
  record_ = type;
  switch (type) {
    case RecordType::kVersion:
      state_ = State::kVersionMajor;
      break;
    case RecordType::kMode:
      state_ = State::kModeValue;
      break;
    case RecordType::kKnownEncoding:
      state_ = State::kEncodingValue;
      break;
    case RecordType::kVia:
    case RecordType::kUpgradeRequest:
    case RecordType::kFault:
    case RecordType::kSizedEnvelope:
      length_ = 0;
      length_bytes_ = 0;
      text_.clear();
      payload_.clear();
      state_ = State::kLength;
      break;
    case RecordType::kUpgradeResponse:
      Complete(Phase::kAwaitingAck);
      break;
    case RecordType::kPreambleAck:
    case RecordType::kPreambleEnd:
      Complete(Phase::kSession);
      break;
    case RecordType::kEnd:
      Complete(Phase::kFinished);
      break;
    case RecordType::kExtensibleEncoding:
    case RecordType::kUnsizedEnvelope:
      return Fail(WS_E_INVALID_FORMAT, FramingFault::kUnrecognized);  // never expected
  }
  return S_OK;
}

HRESULT FrameDecoder::ReadLengthByte(std::uint8_t byte) {
  // The fifth byte holds the top bit of 31 and nothing above it.
  if (length_bytes_ == kMaxMultiByteInt31Bytes - 1 && byte > 0x07) {
    return Fail(WS_E_INVALID_FORMAT, FramingFault::kUnrecognized);
  }
  length_ |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * length_bytes_);
  ++length_bytes_;
  if (byte & 0x80) return S_OK;
  return StartBody();
}

HRESULT FrameDecoder::StartBody() {
  switch (record_) {
    case RecordType::kVia:
      if (length_ > limits_.max_via_length) {
        return Fail(WS_E_QUOTA_EXCEEDED, FramingFault::kViaTooLong);
      }
      break;
    case RecordType::kUpgradeRequest:
      if (length_ > kMaxUpgradeLength) {
        return Fail(WS_E_QUOTA_EXCEEDED, FramingFault::kUpgradeInvalid);
      }
      break;
    case RecordType::kFault:
      if (length_ > kMaxFaultLength) {
        return Fail(WS_E_QUOTA_EXCEEDED, FramingFault::kUnrecognized);
      }
      break;
    default:  // a sized envelope
      if (length_ > limits_.max_envelope_size) {
        return Fail(WS_E_QUOTA_EXCEEDED, FramingFault::kMaxMessageSizeExceeded);
      }
      state_ = State::kPayload;
      if (length_ == 0) Complete(Phase::kSession);
      return S_OK;
  }
  text_.reserve(length_);  // bounded by the limits above
  state_ = State::kText;
  if (length_ == 0) CompleteText();
  return S_OK;
}

void FrameDecoder::CompleteText() {
  switch (record_) {
    case RecordType::kVia:
      Complete(Phase::kEncoding);
      break;
    case RecordType::kUpgradeRequest:
      Complete(Phase::kUpgradeOrPreambleEnd);
      break;
    default:  // a fault
      Complete(Phase::kFinished);
      break;
  }
}

HRESULT FrameDecoder::Decode(std::span<const std::uint8_t> bytes, std::size_t* consumed) {
  *consumed = 0;
  has_record_ = false;
  if (state_ == State::kFailed) return failure_;
  std::size_t pos = 0;
  HRESULT hr = S_OK;
  while (pos < bytes.size() && !has_record_ && SUCCEEDED(hr)) {
    const std::uint8_t byte = bytes[pos];
    switch (state_) {
      case State::kRecordType:
        ++pos;
        hr = StartRecord(byte);
        break;
      case State::kVersionMajor:
        ++pos;
        if (byte != kMajorVersion) {
          hr = Fail(WS_E_NOT_SUPPORTED, FramingFault::kUnsupportedVersion);
        } else {
          state_ = State::kVersionMinor;
        }
        break;
      case State::kVersionMinor:  // a later minor version stays compatible
        ++pos;
        Complete(Phase::kMode);
        break;
      case State::kModeValue:
        ++pos;
        if (byte != static_cast<std::uint8_t>(Mode::kDuplex)) {
          hr = Fail(WS_E_NOT_SUPPORTED, FramingFault::kUnsupportedMode);
        } else {
          Complete(Phase::kVia);
        }
        break;
      case State::kEncodingValue:
        ++pos;
        if (byte != static_cast<std::uint8_t>(KnownEncoding::kSoap12BinarySession)) {
          hr = Fail(WS_E_NOT_SUPPORTED, FramingFault::kContentTypeInvalid);
        } else {
          Complete(Phase::kUpgradeOrPreambleEnd);
        }
        break;
      case State::kLength:
        ++pos;
        hr = ReadLengthByte(byte);
        break;
      case State::kText: {
        const std::size_t take = std::min<std::size_t>(bytes.size() - pos, length_ - text_.size());
        text_.append(reinterpret_cast<const char*>(bytes.data() + pos), take);
        pos += take;
        if (text_.size() == length_) CompleteText();
        break;
      }
      case State::kPayload: {
        // Grows with what has arrived: a length field alone never allocates.
        const std::size_t take =
            std::min<std::size_t>(bytes.size() - pos, length_ - payload_.size());
        payload_.insert(payload_.end(), bytes.begin() + pos, bytes.begin() + pos + take);
        pos += take;
        if (payload_.size() == length_) Complete(Phase::kSession);
        break;
      }
      case State::kFailed:
        hr = failure_;
        break;
    }
  }
  *consumed = pos;
  return hr;
}

}  // namespace soap::framing
