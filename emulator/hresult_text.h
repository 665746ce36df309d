// The text a user reads for an HRESULT: its hex value and the system's message for it.
#pragma once

#include <string>

#include "platform/types.h"

namespace emulator {

// The system's message for `hr`: "The system cannot find the file specified."; a code without
// a known message is described by its facility and code.
std::string HresultMessage(HRESULT hr);

// The hex value with the message: "0x80070002 (The system cannot find the file specified.)".
std::string DescribeHresult(HRESULT hr);

}  // namespace emulator
