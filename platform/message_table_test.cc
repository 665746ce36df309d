/*
 * Checks FormatMessageW and the two helpers that use the same tables, FailureText and FailureName,
 * against known codes. The first test covers both ways of receiving a text; the others run rows of
 * codes through one function each, with a trace that shows which row broke. The expected names and
 * texts depend on the rows of error_codes.inc.
 */
#include "platform/message_table.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FormatMessage, GivesTheSystemTextWithItsLineEnd) {
  WCHAR buffer[128];
  // 27 characters and the CR LF make 29; the terminator is not counted.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           0x80070057, 0, buffer, 128, nullptr),
            29u);
  EXPECT_EQ(std::u16string(buffer), u"The parameter is incorrect.\r\n");

  // A Win32 code is its FACILITY_WIN32 HRESULT; its text is the same.
  LPWSTR allocated = nullptr;
  // The size of 0 does not matter when the text is allocated. The check is fatal because a failure
  // would leave the pointer null, and the next line builds a string from it.
  ASSERT_EQ(
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                     ERROR_FILE_NOT_FOUND, 0x409, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
      44u);
  EXPECT_EQ(std::u16string(allocated), u"The system cannot find the file specified.\r\n");
  EXPECT_EQ(LocalFree(allocated), nullptr);
}

TEST(FormatMessage, FailsWithTheReasonInTheLastError) {
  struct Row {
    const char* name;
    DWORD flags;
    DWORD code;
    DWORD language;
    // The size the call is told, while the buffer itself stays at 128: 29 characters need 30 with
    // the terminator, so 29 is one short.
    DWORD size;
    DWORD error;
  } rows[] = {
      {"a code without text", FORMAT_MESSAGE_FROM_SYSTEM, 0x80040201, 0, 128,
       ERROR_MR_MID_NOT_FOUND},
      {"an unknown code", FORMAT_MESSAGE_FROM_SYSTEM, 0x803D0016, 0, 128, ERROR_MR_MID_NOT_FOUND},
      {"one character short", FORMAT_MESSAGE_FROM_SYSTEM, 0x80070057, 0, 29,
       ERROR_INSUFFICIENT_BUFFER},
      {"another language", FORMAT_MESSAGE_FROM_SYSTEM, 0x80070057, 0x407, 128,
       ERROR_INVALID_PARAMETER},
      {"no system source", 0, 0x80070057, 0, 128, ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WCHAR buffer[128] = {};
    // Cleared for each row, or the error of the row before could pass for this one's.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FormatMessageW(row.flags, nullptr, row.code, row.language, buffer, row.size, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), row.error);
  }
}

TEST(FailureText, IsTheSystemTextWithoutItsLineEndElseTheFallback) {
  struct Row {
    // Unsigned, as codes from 0x80000000 up do not fit a signed 32-bit HRESULT without a cast.
    DWORD hr;
    const char16_t* text;
  } rows[] = {
      {0x803D0013, u"A message containing a fault was received from the remote endpoint."},
      {0x803D0006, u"The operation did not complete within the time allotted."},
      {0x803D0014, u"The connection with the remote endpoint was terminated."},
      {0x803D000A, u"Security verification was not successful for the received data."},
      {0x80070057, u"The parameter is incorrect."},
      {0x80004005, u"Unspecified error"},
      {0x800700C1, u"%1 is not a valid Win32 application."},  // inserts are not expanded
      // Codes the system has no text for.
      {0x80040201, u"IDispatch error #1"},
      {0x8004FFFF, u"IDispatch error #65023"},
      {0x80040200, u"Unknown error 0x80040200"},  // just below the IDispatch range
      {0x803D0016, u"Unknown error 0x803D0016"},
      {0x00000004, u"Unknown error 0x4"},  // no leading zeros
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hr);
    // The IDispatch numbers count from 0x80040200: 0x8004FFFF - 0x80040200 = 0xFDFF = 65023.
    EXPECT_EQ(FailureText(static_cast<HRESULT>(row.hr)), row.text);
  }
}

TEST(FailureName, PrefersTheHresultNameToTheWin32Name) {
  // E_ACCESSDENIED tests the order: ERROR_ACCESS_DENIED has the same HRESULT, so a search of the
  // Win32 table first would answer that name.
  struct Row {
    HRESULT hr;
    const char* name;
  } rows[] = {
      {E_ACCESSDENIED, "E_ACCESSDENIED"},
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "ERROR_FILE_NOT_FOUND"},
      {S_OK, "S_OK"},
      {WS_E_ENDPOINT_FAULT_RECEIVED, "WS_E_ENDPOINT_FAULT_RECEIVED"},
      {SELFREG_E_CLASS, "SELFREG_E_CLASS"},  // named, though the system has no text for it
      {MakeHresult(0x803D0016), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FailureName(row.hr), row.name);
  }
}

}  // namespace
}  // namespace platform
