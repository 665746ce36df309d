// The fault records of message framing [MC-NMF 2.2.3.7 / 2.2.7]: the well-known fault strings a
// server sends when it refuses a session or a message, and what each means to a caller here.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/errors.h"

namespace soap::framing {

enum class FramingFault : std::uint8_t {
  kUnrecognized = 0,  // a fault string this stack does not know
  kEndpointNotFound = 1,
  kEndpointUnavailable = 2,
  kEndpointPaused = 3,
  kContentTypeInvalid = 4,
  kContentTypeTooLong = 5,
  kServiceActivationFailed = 6,
  kUnsupportedVersion = 7,
  kUnsupportedMode = 8,
  kServerTooBusy = 9,
  kConnectionDispatchFailed = 10,
  kMaxMessageSizeExceeded = 11,
  kViaTooLong = 12,
  kUpgradeInvalid = 13,
};

// The fault string on the wire, "http://schemas.microsoft.com/ws/2006/05/framing/faults/" and
// the fault's name; empty for kUnrecognized.
std::string_view FramingFaultString(FramingFault fault);

// The fault a received string names; kUnrecognized for any other string.
FramingFault ParseFramingFault(std::string_view text);

// How a received fault is reported: an unknown endpoint as WS_E_ENDPOINT_NOT_FOUND, one that is
// down or paused as WS_E_ENDPOINT_NOT_AVAILABLE, a busy server as WS_E_ENDPOINT_TOO_BUSY, a
// message over the server's quota as WS_E_QUOTA_EXCEEDED, a preamble the server does not speak
// (version, mode, encoding, upgrade) as WS_E_NOT_SUPPORTED, a via it will not take as
// WS_E_INVALID_ENDPOINT_URL, and a failure inside the server (or an unknown fault) as
// WS_E_ENDPOINT_FAILURE.
HRESULT FramingFaultHresult(FramingFault fault);

}  // namespace soap::framing
