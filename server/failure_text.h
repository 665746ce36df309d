// The text a failed call reports for its HRESULT.
#pragma once

#include <string>

#include "platform/errors.h"

namespace RuvuvOdorazazavOD {

// The system message table's text for `hr` in the user's default language, inserts ignored,
// with its final line feed (and a carriage return just before it) removed when the text has at
// least two characters. Without a system text: "IDispatch error #<n>" with n = hr - 0x80040200
// for 0x80040201 to 0x8004FFFF, else "Unknown error 0x<HR>" (upper-case hexadecimal, no leading
// zeros), at most 31 characters.
std::u16string FailureText(HRESULT hr);

}  // namespace RuvuvOdorazazavOD
