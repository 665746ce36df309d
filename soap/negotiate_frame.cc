#include "soap/negotiate_frame.h"

#include <algorithm>
#include <cstdio>

namespace soap::negotiate {

HRESULT ReadHandshakeHeader(std::span<const std::uint8_t, kHandshakeHeaderSize> bytes,
                            HandshakeHeader* header) {
  const auto id = static_cast<MessageId>(bytes[0]);
  if (id != MessageId::kHandshakeDone && id != MessageId::kHandshakeError &&
      id != MessageId::kHandshakeInProgress) {
    return WS_E_INVALID_FORMAT;
  }
  const std::size_t size = static_cast<std::size_t>(bytes[3]) << 8 | bytes[4];
  if (id == MessageId::kHandshakeError && size < kErrorPayloadSize) return WS_E_INVALID_FORMAT;
  *header = {id, size};
  return S_OK;
}

std::string MalformedHandshakeText(std::span<const std::uint8_t, kHandshakeHeaderSize> bytes) {
  if (static_cast<MessageId>(bytes[0]) == MessageId::kHandshakeError) {
    const std::size_t size = static_cast<std::size_t>(bytes[3]) << 8 | bytes[4];
    return "the peer's handshake error message holds " + std::to_string(size) +
           " bytes, too few for its code";
  }
  char text[64];
  std::snprintf(text, sizeof text, "the peer sent a handshake message of unknown kind 0x%02X",
                bytes[0]);
  return text;
}

HRESULT ReadDataHeader(std::span<const std::uint8_t, kDataHeaderSize> bytes, std::size_t* size) {
  std::size_t value = 0;
  for (std::size_t i = 0; i < kDataHeaderSize; ++i) {
    value |= static_cast<std::size_t>(bytes[i]) << (8 * i);
  }
  if (value == 0 || value > kMaxDataPayload) return WS_E_INVALID_FORMAT;
  *size = value;
  return S_OK;
}

std::uint32_t HandshakeErrorCode(std::span<const std::uint8_t, kErrorPayloadSize> payload) {
  const bool high_is_sign =
      std::all_of(payload.begin() + 4, payload.end(), [](std::uint8_t b) { return b == 0x00; }) ||
      std::all_of(payload.begin() + 4, payload.end(), [](std::uint8_t b) { return b == 0xFF; });
  std::uint32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    code |= high_is_sign ? static_cast<std::uint32_t>(payload[i]) << (8 * i)
                         : static_cast<std::uint32_t>(payload[4 + i]) << (8 * (3 - i));
  }
  return code;
}

HRESULT AppendHandshake(MessageId id, std::span<const std::uint8_t> payload,
                        std::vector<std::uint8_t>* out) {
  if (payload.size() > kMaxHandshakePayload) return WS_E_QUOTA_EXCEEDED;
  out->insert(out->end(), {static_cast<std::uint8_t>(id), kMajorVersion, kMinorVersion,
                           static_cast<std::uint8_t>(payload.size() >> 8),
                           static_cast<std::uint8_t>(payload.size())});
  out->insert(out->end(), payload.begin(), payload.end());
  return S_OK;
}

void AppendHandshakeError(std::uint32_t code, std::vector<std::uint8_t>* out) {
  std::uint8_t payload[kErrorPayloadSize] = {};
  for (int i = 0; i < 4; ++i) payload[i] = static_cast<std::uint8_t>(code >> (8 * i));
  AppendHandshake(MessageId::kHandshakeError, payload, out);
}

}  // namespace soap::negotiate
