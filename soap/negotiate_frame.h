// The headers of Negotiate stream messages (negotiate_format.h) read from bytes already at
// hand: the stream reads them as they arrive, and a tool that shows a recorded stream reads them
// at rest, so both take a message apart the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "soap/negotiate_format.h"

namespace soap::negotiate {

struct HandshakeHeader {
  MessageId id = MessageId::kHandshakeInProgress;
  std::size_t payload_size = 0;
};

// The header of a handshake message. WS_E_INVALID_FORMAT for a message id that is none of the
// three, or an error message whose payload is shorter than kErrorPayloadSize bytes (a longer one
// carries its code in its first kErrorPayloadSize).
HRESULT ReadHandshakeHeader(std::span<const std::uint8_t, kHandshakeHeaderSize> bytes,
                            HandshakeHeader* header);
// What is wrong with a header ReadHandshakeHeader refused, for the log and the caller.
std::string MalformedHandshakeText(std::span<const std::uint8_t, kHandshakeHeaderSize> bytes);

// The size of a data message's wrapped bytes. WS_E_INVALID_FORMAT for none, or more than
// kMaxDataPayload.
HRESULT ReadDataHeader(std::span<const std::uint8_t, kDataHeaderSize> bytes, std::size_t* size);

// The code an error message carries (`payload` is its kErrorPayloadSize bytes): little-endian in
// the first four bytes (the last four zero or its sign), or, from older peers, big-endian in the
// last four.
std::uint32_t HandshakeErrorCode(std::span<const std::uint8_t, kErrorPayloadSize> payload);

// Appends a handshake message carrying `payload`; WS_E_QUOTA_EXCEEDED when it does not fit.
HRESULT AppendHandshake(MessageId id, std::span<const std::uint8_t> payload,
                        std::vector<std::uint8_t>* out);
// Appends an error message carrying `code`, written little-endian.
void AppendHandshakeError(std::uint32_t code, std::vector<std::uint8_t>* out);

}  // namespace soap::negotiate
