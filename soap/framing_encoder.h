// Writes message framing records [MC-NMF]; see framing_format.h for the grammar. Each call
// appends one record (or, for the preamble, the records a client opens a session with) to `out`.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "soap/framing_fault.h"
#include "soap/framing_format.h"

namespace soap::framing {

// Version 1.0, duplex mode, the via and the binary session encoding. E_INVALIDARG when the via
// is empty or longer than kMaxViaLength.
HRESULT AppendPreamble(std::string_view via, std::vector<std::uint8_t>* out);

// An upgrade request for `content_type` (kNegotiateUpgrade). E_INVALIDARG when it is empty or
// longer than kMaxUpgradeLength.
HRESULT AppendUpgradeRequest(std::string_view content_type, std::vector<std::uint8_t>* out);

// The one-byte records: upgrade response, preamble end, preamble ack, end.
void AppendUpgradeResponse(std::vector<std::uint8_t>* out);
void AppendPreambleEnd(std::vector<std::uint8_t>* out);
void AppendPreambleAck(std::vector<std::uint8_t>* out);
void AppendEnd(std::vector<std::uint8_t>* out);

// A sized envelope holding `payload`. WS_E_QUOTA_EXCEEDED when it is larger than
// kMaxEnvelopeSize.
HRESULT AppendSizedEnvelope(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>* out);

// A fault record with the fault's well-known string; `fault` must not be kUnrecognized.
void AppendFault(FramingFault fault, std::vector<std::uint8_t>* out);

}  // namespace soap::framing
