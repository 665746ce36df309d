// The message table's texts, as Windows gives them in US English.
#include "platform/message_table.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

struct Message {
  DWORD code;  // the HRESULT
  std::u16string_view text;
};

constexpr Message kMessages[] = {
    {0x80004001, u"Not implemented\r\n"},
    {0x80004002, u"No such interface supported\r\n"},
    {0x80004003, u"Invalid pointer\r\n"},
    {0x80004004, u"Operation aborted\r\n"},
    {0x80004005, u"Unspecified error\r\n"},
    {0x8000FFFF, u"Catastrophic failure\r\n"},
    {0x80070002, u"The system cannot find the file specified.\r\n"},
    {0x80070003, u"The system cannot find the path specified.\r\n"},
    {0x80070005, u"Access is denied.\r\n"},
    {0x80070006, u"The handle is invalid.\r\n"},
    {0x80070008, u"Not enough memory resources are available to process this command.\r\n"},
    {0x8007000E, u"Not enough memory resources are available to complete this operation.\r\n"},
    {0x80070057, u"The parameter is incorrect.\r\n"},
    {0x8007007A, u"The data area passed to a system call is too small.\r\n"},
    {0x803D0000,
     u"The input data was not in the expected format or did not have the expected value.\r\n"},
    {0x803D0001,
     u"The operation could not be completed because the object is in a faulted state due to a "
     u"previous error.\r\n"},
    {0x803D0002,
     u"The operation could not be completed because it would lead to numeric "
     u"overflow.\r\n"},
    {0x803D0003, u"The operation is not allowed due to the current state of the object.\r\n"},
    {0x803D0004, u"The operation was aborted.\r\n"},
    {0x803D0005, u"Access was denied by the remote endpoint.\r\n"},
    {0x803D0006, u"The operation did not complete within the time allotted.\r\n"},
    {0x803D0007, u"The operation was abandoned.\r\n"},
    {0x803D0008, u"A quota was exceeded.\r\n"},
    {0x803D0009, u"The information was not available in the specified language.\r\n"},
    {0x803D000A, u"Security verification was not successful for the received data.\r\n"},
    {0x803D000B, u"The address is already being used.\r\n"},
    {0x803D000C, u"The address is not valid for this context.\r\n"},
    {0x803D000D, u"The remote endpoint does not exist or could not be located.\r\n"},
    {0x803D000E, u"The remote endpoint is not currently in service at this location.\r\n"},
    {0x803D000F, u"The remote endpoint was not able to process the request.\r\n"},
    {0x803D0010, u"The remote endpoint could not be reached.\r\n"},
    {0x803D0011, u"The action was not supported by the remote endpoint.\r\n"},
    {0x803D0012,
     u"The remote endpoint is unable to process the request due to being overloaded.\r\n"},
    {0x803D0013, u"A message containing a fault was received from the remote endpoint.\r\n"},
    {0x803D0014, u"The remote endpoint disconnected.\r\n"},
    {0x803D0015, u"The HTTP proxy server could not process the request.\r\n"},
    {0x803D0017, u"The requested operation is not supported.\r\n"},
    {0x803D0020, u"The endpoint address URL is invalid.\r\n"},
    {0x803D0021, u"Unrecognized error occurred in the Windows Web Services framework.\r\n"},
    {0x803D0023, u"A security operation failed in the Windows Web Services framework.\r\n"},
};

const Message* Find(DWORD code) {
  // A Win32 code stands for its FACILITY_WIN32 HRESULT.
  if (code != 0 && code <= 0xFFFF) code = static_cast<DWORD>(HRESULT_FROM_WIN32(code));
  for (const Message& message : kMessages) {
    if (message.code == code) return &message;
  }
  return nullptr;
}

}  // namespace

HLOCAL LocalAlloc(UINT /*uFlags*/, SIZE_T uBytes) {
  return std::malloc(uBytes == 0 ? 1 : uBytes);
}

HLOCAL LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}

DWORD FormatMessageW(DWORD dwFlags, const void* /*lpSource*/, DWORD dwMessageId, DWORD dwLanguageId,
                     LPWSTR lpBuffer, DWORD nSize, void* /*Arguments*/) {
  if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwLanguageId != 0 && dwLanguageId != 0x409) ||
      !lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Message* message = Find(dwMessageId);
  if (!message) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const std::u16string_view text = message->text;
  WCHAR* out = lpBuffer;
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    out = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(WCHAR)));
    if (!out) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    *reinterpret_cast<LPWSTR*>(lpBuffer) = out;
  } else if (nSize < text.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  out[text.size()] = u'\0';
  return static_cast<DWORD>(text.size());
}
