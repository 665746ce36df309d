// Fault strings of message framing and their meaning.
#include "soap/framing_fault.h"

#include <array>
#include <utility>

namespace soap::framing {
namespace {

struct FaultRow {
  FramingFault fault;
  std::string_view text;
  HRESULT hr;
};

#define TARN_FRAMING_FAULT(name) "http://schemas.microsoft.com/ws/2006/05/framing/faults/" name

constexpr std::array kFaults = {
    FaultRow{FramingFault::kEndpointNotFound, TARN_FRAMING_FAULT("EndpointNotFound"),
             WS_E_ENDPOINT_NOT_FOUND},
    FaultRow{FramingFault::kEndpointUnavailable, TARN_FRAMING_FAULT("EndpointUnavailable"),
             WS_E_ENDPOINT_NOT_AVAILABLE},
    FaultRow{FramingFault::kEndpointPaused, TARN_FRAMING_FAULT("EndpointPaused"),
             WS_E_ENDPOINT_NOT_AVAILABLE},
    FaultRow{FramingFault::kContentTypeInvalid, TARN_FRAMING_FAULT("ContentTypeInvalid"),
             WS_E_NOT_SUPPORTED},
    FaultRow{FramingFault::kContentTypeTooLong, TARN_FRAMING_FAULT("ContentTypeTooLong"),
             WS_E_NOT_SUPPORTED},
    FaultRow{FramingFault::kServiceActivationFailed, TARN_FRAMING_FAULT("ServiceActivationFailed"),
             WS_E_ENDPOINT_FAILURE},
    FaultRow{FramingFault::kUnsupportedVersion, TARN_FRAMING_FAULT("UnsupportedVersion"),
             WS_E_NOT_SUPPORTED},
    FaultRow{FramingFault::kUnsupportedMode, TARN_FRAMING_FAULT("UnsupportedMode"),
             WS_E_NOT_SUPPORTED},
    FaultRow{FramingFault::kServerTooBusy, TARN_FRAMING_FAULT("ServerTooBusy"),
             WS_E_ENDPOINT_TOO_BUSY},
    FaultRow{FramingFault::kConnectionDispatchFailed,
             TARN_FRAMING_FAULT("ConnectionDispatchFailed"), WS_E_ENDPOINT_FAILURE},
    FaultRow{FramingFault::kMaxMessageSizeExceeded,
             TARN_FRAMING_FAULT("MaxMessageSizeExceededFault"), WS_E_QUOTA_EXCEEDED},
    FaultRow{FramingFault::kViaTooLong, TARN_FRAMING_FAULT("ViaTooLong"),
             WS_E_INVALID_ENDPOINT_URL},
    FaultRow{FramingFault::kUpgradeInvalid, TARN_FRAMING_FAULT("UpgradeInvalid"),
             WS_E_NOT_SUPPORTED},
};

#undef TARN_FRAMING_FAULT

const FaultRow* Find(FramingFault fault) {
  for (const FaultRow& row : kFaults) {
    if (row.fault == fault) return &row;
  }
  return nullptr;
}

}  // namespace

std::string_view FramingFaultString(FramingFault fault) {
  const FaultRow* row = Find(fault);
  return row ? row->text : std::string_view();
}

FramingFault ParseFramingFault(std::string_view text) {
  for (const FaultRow& row : kFaults) {
    if (row.text == text) return row.fault;
  }
  return FramingFault::kUnrecognized;
}

HRESULT FramingFaultHresult(FramingFault fault) {
  const FaultRow* row = Find(fault);
  return row ? row->hr : WS_E_ENDPOINT_FAILURE;
}

}  // namespace soap::framing
