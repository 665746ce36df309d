#include "server/failure_text.h"

#include <gtest/gtest.h>

namespace RuvuvOdorazazavOD {
namespace {

TEST(FailureText, IsTheSystemTextWithoutItsLineEnd) {
  struct Row {
    DWORD hr;
    const char16_t* text;
  } rows[] = {
      {0x803D0013, u"A message containing a fault was received from the remote endpoint."},
      {0x803D0006, u"The operation did not complete within the time allotted."},
      {0x803D0014, u"The remote endpoint disconnected."},
      {0x80070057, u"The parameter is incorrect."},
      {0x80004005, u"Unspecified error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hr);
    EXPECT_EQ(FailureText(static_cast<HRESULT>(row.hr)), row.text);
  }
}

TEST(FailureText, FallsBackWhenTheSystemHasNoText) {
  struct Row {
    DWORD hr;
    const char16_t* text;
  } rows[] = {
      {0x80040201, u"IDispatch error #1"},
      {0x8004FFFF, u"IDispatch error #65023"},
      {0x80040200, u"Unknown error 0x80040200"},  // just below the IDispatch range
      {0x803D0016, u"Unknown error 0x803D0016"},
      {0x00000001, u"Unknown error 0x1"},  // no leading zeros
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hr);
    EXPECT_EQ(FailureText(static_cast<HRESULT>(row.hr)), row.text);
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
