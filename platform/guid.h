// GUIDs: the record in Windows memory order, and the braced text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];

  friend bool operator==(const GUID&, const GUID&) = default;
  // An order for maps and sorting (by field, not by the bytes); it means nothing else.
  friend auto operator<=>(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};

// Parses the braced form, either letter case; E_INVALIDARG (and *iid untouched) otherwise.
HRESULT IIDFromString(LPCOLESTR text, IID* iid);
inline HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  return IIDFromString(text, clsid);
}

// Writes the braced form in upper case with its terminator; answers the characters written,
// terminator included (39), or 0 when `max` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int max);

// A new random GUID (version 4, RFC 4122 variant) from the system's random source; S_OK, or
// E_POINTER for a null pguid.
HRESULT CoCreateGuid(GUID* pguid);

namespace platform {

// The braced upper-case form, as StringFromGUID2 writes it.
std::u16string GuidToString(const GUID& guid);

// Parses the form without braces ("XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"), either letter case.
std::optional<GUID> ParseGuid(std::u16string_view text);

// The 16 bytes of a GUID in memory order (Data1..3 little-endian), and back.
void GuidToBytes(const GUID& guid, BYTE bytes[16]);
GUID GuidFromBytes(const BYTE bytes[16]);

}  // namespace platform
