// Message framing records, written in the order framing_format.h lists them.
#include "soap/framing_encoder.h"

#include <cassert>

#include "soap/multi_byte_int31.h"

namespace soap::framing {
namespace {

void AppendType(RecordType type, std::vector<std::uint8_t>* out) {
  out->push_back(static_cast<std::uint8_t>(type));
}

void AppendText(RecordType type, std::string_view text, std::vector<std::uint8_t>* out) {
  AppendType(type, out);
  AppendMultiByteInt31(static_cast<std::uint32_t>(text.size()), out);
  out->insert(out->end(), text.begin(), text.end());
}

}  // namespace

HRESULT AppendPreamble(std::string_view via, std::vector<std::uint8_t>* out) {
  if (via.empty() || via.size() > kMaxViaLength) return E_INVALIDARG;
  AppendType(RecordType::kVersion, out);
  out->push_back(kMajorVersion);
  out->push_back(kMinorVersion);
  AppendType(RecordType::kMode, out);
  out->push_back(static_cast<std::uint8_t>(Mode::kDuplex));
  AppendText(RecordType::kVia, via, out);
  AppendType(RecordType::kKnownEncoding, out);
  out->push_back(static_cast<std::uint8_t>(KnownEncoding::kSoap12BinarySession));
  return S_OK;
}

HRESULT AppendUpgradeRequest(std::string_view content_type, std::vector<std::uint8_t>* out) {
  if (content_type.empty() || content_type.size() > kMaxUpgradeLength) return E_INVALIDARG;
  AppendText(RecordType::kUpgradeRequest, content_type, out);
  return S_OK;
}

void AppendUpgradeResponse(std::vector<std::uint8_t>* out) {
  AppendType(RecordType::kUpgradeResponse, out);
}

void AppendPreambleEnd(std::vector<std::uint8_t>* out) {
  AppendType(RecordType::kPreambleEnd, out);
}

void AppendPreambleAck(std::vector<std::uint8_t>* out) {
  AppendType(RecordType::kPreambleAck, out);
}

void AppendEnd(std::vector<std::uint8_t>* out) {
  AppendType(RecordType::kEnd, out);
}

HRESULT AppendSizedEnvelope(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>* out) {
  if (payload.size() > kMaxEnvelopeSize) return WS_E_QUOTA_EXCEEDED;
  AppendType(RecordType::kSizedEnvelope, out);
  AppendMultiByteInt31(static_cast<std::uint32_t>(payload.size()), out);
  out->insert(out->end(), payload.begin(), payload.end());
  return S_OK;
}

void AppendFault(FramingFault fault, std::vector<std::uint8_t>* out) {
  assert(fault != FramingFault::kUnrecognized);
  AppendText(RecordType::kFault, FramingFaultString(fault), out);
}

}  // namespace soap::framing
