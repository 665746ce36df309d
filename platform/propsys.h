// Property keys and the tagged values of OLE Automation (VARIANT) and of the property system
// (PROPVARIANT), with the functions that initialise, copy and clear them.
//
// The kinds and record layouts keep their Windows values, except that VARIANT and PROPVARIANT
// hold DECIMAL inside their value union rather than over the whole record: set `vt` and
// `decVal` in either order.
#pragma once

#include "platform/com.h"
#include "platform/guid.h"
#include "platform/types.h"

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;

  friend bool operator==(const PROPERTYKEY&, const PROPERTYKEY&) = default;
  friend auto operator<=>(const PROPERTYKEY&, const PROPERTYKEY&) = default;
};
using REFPROPERTYKEY = const PROPERTYKEY&;

using VARTYPE = USHORT;
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_CLSID = 72,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Days since 1899-12-30 00:00, the fraction the time of day.
using DATE = double;
using SCODE = LONG;

// Currency: a count of ten-thousandths.
struct CY {
  LONGLONG int64;
};

// A 96-bit unsigned integer (Hi32, Mid32, Lo32) divided by 10^scale, with DECIMAL_NEG in sign.
struct DECIMAL {
  USHORT wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  ULONG Lo32;
  ULONG Mid32;
};
static_assert(sizeof(DECIMAL) == 16);
inline constexpr BYTE DECIMAL_NEG = 0x80;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;        // VT_I8
    LONG lVal;             // VT_I4
    BYTE bVal;             // VT_UI1
    SHORT iVal;            // VT_I2
    float fltVal;          // VT_R4
    double dblVal;         // VT_R8
    VARIANT_BOOL boolVal;  // VT_BOOL
    SCODE scode;           // VT_ERROR
    CY cyVal;              // VT_CY
    DATE date;             // VT_DATE
    BSTR bstrVal;          // VT_BSTR, owned
    IUnknown* punkVal;     // VT_UNKNOWN, a held reference
    VARIANT* pvarVal;      // VT_BYREF | VT_VARIANT
    void* byref;           // VT_BYREF | anything
    char cVal;             // VT_I1
    USHORT uiVal;          // VT_UI2
    ULONG ulVal;           // VT_UI4
    ULONGLONG ullVal;      // VT_UI8
    INT intVal;            // VT_INT
    UINT uintVal;          // VT_UINT
    DECIMAL decVal;        // VT_DECIMAL
  };
};
using VARIANTARG = VARIANT;
using REFVARIANT = const VARIANT&;

// Counted arrays of a PROPVARIANT vector.
struct CALPWSTR {
  ULONG cElems;
  LPWSTR* pElems;  // each from CoTaskMemAlloc, the array too
};
struct BLOB {
  ULONG cbSize;
  BYTE* pBlobData;  // from CoTaskMemAlloc
};

struct PROPVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    char cVal;             // VT_I1
    BYTE bVal;             // VT_UI1
    SHORT iVal;            // VT_I2
    USHORT uiVal;          // VT_UI2
    LONG lVal;             // VT_I4
    ULONG ulVal;           // VT_UI4
    INT intVal;            // VT_INT
    UINT uintVal;          // VT_UINT
    LONGLONG hVal;         // VT_I8
    ULONGLONG uhVal;       // VT_UI8
    float fltVal;          // VT_R4
    double dblVal;         // VT_R8
    VARIANT_BOOL boolVal;  // VT_BOOL
    SCODE scode;           // VT_ERROR
    CY cyVal;              // VT_CY
    DATE date;             // VT_DATE
    FILETIME filetime;     // VT_FILETIME
    CLSID* puuid;          // VT_CLSID, from CoTaskMemAlloc
    BLOB blob;             // VT_BLOB
    BSTR bstrVal;          // VT_BSTR, owned
    IUnknown* punkVal;     // VT_UNKNOWN, a held reference
    char* pszVal;          // VT_LPSTR, from CoTaskMemAlloc
    LPWSTR pwszVal;        // VT_LPWSTR, from CoTaskMemAlloc
    CALPWSTR calpwstr;     // VT_VECTOR | VT_LPWSTR
    DECIMAL decVal;        // VT_DECIMAL
  };
};
using REFPROPVARIANT = const PROPVARIANT&;

namespace platform {

// A kind that a VARIANT may hold on this platform: VT_EMPTY, VT_NULL, the numbers, VT_CY,
// VT_DATE, VT_BSTR, VT_ERROR, VT_BOOL, VT_UNKNOWN, VT_DECIMAL, and a reference (VT_BYREF) to
// any of them. The property system's own kinds (VT_FILETIME, VT_CLSID, VT_LPWSTR, …) are not.
bool IsVariantKind(VARTYPE vt);

}  // namespace platform

// VT_EMPTY, nothing else touched.
void VariantInit(VARIANTARG* pvarg);
// Frees what the value owns (BSTR, a reference) and leaves VT_EMPTY. DISP_E_BADVARTYPE for a
// kind this platform does not hold (arrays), the value then untouched.
HRESULT VariantClear(VARIANTARG* pvarg);
// Clears pvargDest, then copies pvargSrc into it: a new BSTR, an added reference, a reference
// (VT_BYREF) as the same pointer. E_OUTOFMEMORY (pvargDest left VT_EMPTY), or
// DISP_E_BADVARTYPE for a kind a VARIANT cannot hold (pvargDest untouched).
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);

// Zeroes the value: VT_EMPTY.
void PropVariantInit(PROPVARIANT* pvar);
// Frees what the value owns and zeroes it. DISP_E_BADVARTYPE for a kind this platform does
// not hold, the value then untouched.
HRESULT PropVariantClear(PROPVARIANT* pvar);
// A deep copy into *pvarDest, which is overwritten without being cleared (as on Windows).
// E_OUTOFMEMORY (pvarDest then VT_EMPTY) or DISP_E_BADVARTYPE on failure.
HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc);

// The property system's time flags.
using PSTIME_FLAGS = int;
inline constexpr PSTIME_FLAGS PSTF_UTC = 0;
inline constexpr PSTIME_FLAGS PSTF_LOCAL = 1;

// *ppropvar (overwritten, not cleared) becomes VT_FILETIME with *pftIn.
HRESULT InitPropVariantFromFileTime(const FILETIME* pftIn, PROPVARIANT* ppropvar);

// *pVar (overwritten, not cleared) becomes a copy of *pPropVar, in a kind a VARIANT can hold:
// VT_LPWSTR, VT_LPSTR and VT_CLSID (its braced text) become VT_BSTR, VT_FILETIME becomes the
// VT_DATE of the same moment; the kinds a VARIANT holds are copied as they are.
// DISP_E_TYPEMISMATCH for a blob or a vector (this platform has no arrays of VARIANT),
// E_INVALIDARG for a VT_CLSID without its GUID, E_OUTOFMEMORY; *pVar is then VT_EMPTY.
HRESULT PropVariantToVariant(const PROPVARIANT* pPropVar, VARIANT* pVar);

// *pPropVar (overwritten, not cleared) becomes a copy of *pVar, of the same kind.
// DISP_E_TYPEMISMATCH for a reference (VT_BYREF), DISP_E_BADVARTYPE for a kind a VARIANT cannot
// hold, E_OUTOFMEMORY; *pPropVar is then VT_EMPTY.
HRESULT VariantToPropVariant(const VARIANT* pVar, PROPVARIANT* pPropVar);

// The FILETIME of a VT_DATE value, read as UTC (PSTF_UTC) or as local time (PSTF_LOCAL, changed
// to UTC with the offset in force at that time). DISP_E_TYPEMISMATCH for any other kind,
// E_INVALIDARG for a date outside the FILETIME range or another flag; *pftOut is then zero.
HRESULT VariantToFileTime(REFVARIANT varIn, PSTIME_FLAGS stfOut, FILETIME* pftOut);
