#include "emulator/hresult_text.h"

#include <cstdio>

#include "emulator/host_errors.h"
#include "platform/errors.h"

namespace emulator {
namespace {

struct Message {
  HRESULT hr;
  const char* text;
};

// The system's messages for the codes a host meets while it loads a namespace and browses it.
constexpr Message kMessages[] = {
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified error"},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_ACCESSDENIED, "Access is denied."},
    {E_HANDLE, "The handle is invalid."},
    {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "The system cannot find the path specified."},
    {HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER),
     "The data area passed to a system call is too small."},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "The specified module could not be found."},
    {HRESULT_FROM_WIN32(kErrorProcNotFound), "The specified procedure could not be found."},
    {HRESULT_FROM_WIN32(ERROR_CANCELLED), "The operation was canceled by the user."},
    {HRESULT_FROM_WIN32(kErrorBadExeFormat), "The file is not a valid application."},
    {kClassNotRegistered, "Class not registered"},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    {SELFREG_E_CLASS, "Error registering the class."},
    {WS_E_INVALID_FORMAT,
     "The input data was not in the expected format or did not have the "
     "expected value."},
    {WS_E_OPERATION_TIMED_OUT, "The operation did not complete within the time allotted."},
    {WS_E_ENDPOINT_ACCESS_DENIED, "Access was denied by the remote endpoint."},
    {WS_E_ENDPOINT_NOT_FOUND, "The remote endpoint does not exist or could not be located."},
    {WS_E_ENDPOINT_NOT_AVAILABLE,
     "The remote endpoint is not currently in service at this "
     "location."},
    {WS_E_ENDPOINT_UNREACHABLE, "The remote endpoint could not be reached."},
    {WS_E_ENDPOINT_FAULT_RECEIVED,
     "A message containing a fault was received from the remote "
     "endpoint."},
    {WS_E_ENDPOINT_DISCONNECTED, "The connection with the remote endpoint was terminated."},
    {WS_E_SECURITY_VERIFICATION_FAILURE,
     "The security verification was not successful for the "
     "received data."},
};

}  // namespace

std::string HresultMessage(HRESULT hr) {
  for (const Message& message : kMessages) {
    if (message.hr == hr) return message.text;
  }
  char text[48];
  std::snprintf(text, sizeof text, "facility %u, code %u", static_cast<unsigned>(hr) >> 16 & 0x1FFF,
                static_cast<unsigned>(hr) & 0xFFFF);
  return text;
}

std::string DescribeHresult(HRESULT hr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  return std::string(hex) + " (" + HresultMessage(hr) + ")";
}

}  // namespace emulator
