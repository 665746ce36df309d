/*
 * Implements initialising, clearing, copying and converting the tagged values VARIANT and
 * PROPVARIANT. The tag decides who owns the contents: plain kinds are copied as bits, while
 * strings, blocks and interface references are duplicated or counted. Copies are built in a local
 * record and stored in the destination once complete, so a failure does not leave it half filled.
 * The conversions between the two types rely on their common layout and pass through VariantCopy,
 * which gives the result its own string or reference.
 */
#include "platform/propsys.h"

#include <cstring>

#include "platform/automation.h"
#include "platform/com_memory.h"
#include "platform/text.h"
#include "platform/time_zone.h"

namespace {

// Kinds whose value is held in place and needs no freeing.
bool IsPlainKind(VARTYPE vt) {
  // The match is on the exact tag, so VT_VECTOR | VT_I4 is not plain. VT_FILETIME is absent too,
  // and the PROPVARIANT functions handle it themselves.
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_ERROR:
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL:
      return true;
    default:
      return (vt & VT_BYREF) != 0;  // a reference to someone else's value
  }
}

// The length is passed explicitly, so the view needs no terminating NUL. The result is null when
// allocation fails.
BSTR BstrOf(std::u16string_view text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Copies the terminator too: u"ab" takes (2 + 1) * 2 = 6 bytes. Null comes back for a null source
// as well as for failed allocation, so callers look at the source to tell them apart.
template <typename Unit>
Unit* TaskCopy(const Unit* text) {
  if (text == nullptr) return nullptr;
  size_t bytes = (std::char_traits<Unit>::length(text) + 1) * sizeof(Unit);
  auto* copy = static_cast<Unit*>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

void* TaskCopyBytes(const void* bytes, size_t size) {
  void* copy = CoTaskMemAlloc(size);
  if (copy != nullptr && size != 0) std::memcpy(copy, bytes, size);
  return copy;
}

// A copy of a BSTR's whole length (NULs included); null stays null. `ok` false when memory ran
// out.
BSTR CopyBstr(BSTR text, bool& ok) {
  if (text == nullptr) return nullptr;
  BSTR copy = SysAllocStringLen(text, SysStringLen(text));
  // Written only for a non-null source, so the caller must start with `ok` true.
  ok = copy != nullptr;
  return copy;
}

}  // namespace

namespace platform {

bool IsVariantKind(VARTYPE vt) {
  const VARTYPE base = vt & ~VT_BYREF;
  if (base == VT_BSTR || base == VT_UNKNOWN) return true;
  // The base kind is tested because IsPlainKind accepts any tag with VT_BYREF. VT_VARIANT is
  // allowed only behind a reference.
  if (vt & VT_BYREF) return base == VT_VARIANT || IsPlainKind(base);
  return IsPlainKind(vt);
}

}  // namespace platform

void VariantInit(VARIANTARG* pvarg) {
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  // VT_BYREF | VT_BSTR does not match here and counts as plain, so a string that is merely
  // referred to is not freed.
  if (pvarg->vt == VT_BSTR) {
    SysFreeString(pvarg->bstrVal);
  } else if (pvarg->vt == VT_UNKNOWN) {
    if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
  } else if (!IsPlainKind(pvarg->vt)) {
    return DISP_E_BADVARTYPE;
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  // Without this, clearing the destination would free the source before it was copied.
  if (pvargDest == pvargSrc) return S_OK;
  // Checked before the clear, so that an unsupported source leaves the destination as it was.
  if (!platform::IsVariantKind(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  VARIANT copy = *pvargSrc;
  if (copy.vt == VT_BSTR) {
    bool ok = true;
    copy.bstrVal = CopyBstr(pvargSrc->bstrVal, ok);
    if (!ok) return E_OUTOFMEMORY;
  } else if (copy.vt == VT_UNKNOWN && copy.punkVal != nullptr) {
    copy.punkVal->AddRef();
  }
  *pvargDest = copy;
  return S_OK;
}

void PropVariantInit(PROPVARIANT* pvar) {
  std::memset(pvar, 0, sizeof *pvar);
}

HRESULT PropVariantClear(PROPVARIANT* pvar) {
  // Null is accepted as nothing to do, whereas VariantClear answers E_INVALIDARG.
  if (pvar == nullptr) return S_OK;
  switch (pvar->vt) {
    case VT_BSTR:
      SysFreeString(pvar->bstrVal);
      break;
    case VT_UNKNOWN:
      if (pvar->punkVal != nullptr) pvar->punkVal->Release();
      break;
    case VT_LPSTR:
      CoTaskMemFree(pvar->pszVal);
      break;
    case VT_LPWSTR:
      CoTaskMemFree(pvar->pwszVal);
      break;
    case VT_CLSID:
      CoTaskMemFree(pvar->puuid);
      break;
    case VT_BLOB:
      CoTaskMemFree(pvar->blob.pBlobData);
      break;
    case VT_VECTOR | VT_LPWSTR:
      for (ULONG i = 0; i < pvar->calpwstr.cElems; ++i) CoTaskMemFree(pvar->calpwstr.pElems[i]);
      CoTaskMemFree(pvar->calpwstr.pElems);
      break;
    case VT_FILETIME:
      break;
    default:
      if (!IsPlainKind(pvar->vt)) return DISP_E_BADVARTYPE;
  }
  // Zeroing drops the freed pointers, so clearing the value a second time frees nothing.
  PropVariantInit(pvar);
  return S_OK;
}

HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc) {
  if (pvarDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  // Starts as a shallow copy. Each owning kind below must replace its pointer or add a reference,
  // or both records would later release the same thing.
  PROPVARIANT copy = *pvarSrc;
  bool ok = true;
  switch (pvarSrc->vt) {
    case VT_BSTR:
      copy.bstrVal = CopyBstr(pvarSrc->bstrVal, ok);
      break;
    case VT_UNKNOWN:
      if (copy.punkVal != nullptr) copy.punkVal->AddRef();
      break;
    case VT_LPSTR:
      copy.pszVal = TaskCopy(pvarSrc->pszVal);
      ok = copy.pszVal != nullptr || pvarSrc->pszVal == nullptr;
      break;
    case VT_LPWSTR:
      copy.pwszVal = TaskCopy(pvarSrc->pwszVal);
      ok = copy.pwszVal != nullptr || pvarSrc->pwszVal == nullptr;
      break;
    case VT_CLSID:
      if (pvarSrc->puuid != nullptr) {
        copy.puuid = static_cast<CLSID*>(TaskCopyBytes(pvarSrc->puuid, sizeof(CLSID)));
        ok = copy.puuid != nullptr;
      }
      break;
    case VT_BLOB:
      copy.blob.pBlobData =
          static_cast<BYTE*>(TaskCopyBytes(pvarSrc->blob.pBlobData, pvarSrc->blob.cbSize));
      ok = copy.blob.pBlobData != nullptr;
      break;
    case VT_VECTOR | VT_LPWSTR: {
      const CALPWSTR& source = pvarSrc->calpwstr;
      copy.calpwstr.pElems = static_cast<LPWSTR*>(CoTaskMemAlloc(source.cElems * sizeof(LPWSTR)));
      ok = copy.calpwstr.pElems != nullptr;
      // The clear below walks cElems entries, so the count must be zero when there is no array.
      if (!ok) copy.calpwstr.cElems = 0;
      for (ULONG i = 0; ok && i < source.cElems; ++i) {
        copy.calpwstr.pElems[i] = TaskCopy(source.pElems[i]);
        // A null source element stays null and is no failure. If the copy at index 1 of 3 fails,
        // cElems becomes 1, so the clear frees element 0 and the array but never reads the unset
        // entries.
        if (copy.calpwstr.pElems[i] == nullptr && source.pElems[i] != nullptr) {
          copy.calpwstr.cElems = i;  // what PropVariantClear below frees
          ok = false;
        }
      }
      break;
    }
    case VT_FILETIME:
      break;
    default:
      if (!IsPlainKind(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  }
  if (!ok) {
    PropVariantClear(&copy);
    PropVariantInit(pvarDest);
    return E_OUTOFMEMORY;
  }
  *pvarDest = copy;
  return S_OK;
}

HRESULT InitPropVariantFromFileTime(const FILETIME* pftIn, PROPVARIANT* ppropvar) {
  if (pftIn == nullptr || ppropvar == nullptr) return E_INVALIDARG;
  PropVariantInit(ppropvar);
  ppropvar->vt = VT_FILETIME;
  ppropvar->filetime = *pftIn;
  return S_OK;
}

HRESULT PropVariantToVariant(const PROPVARIANT* pPropVar, VARIANT* pVar) {
  if (pPropVar == nullptr || pVar == nullptr) return E_INVALIDARG;
  // The destination may hold leftover bytes. VariantCopy below clears its destination, so it needs
  // a valid VT_EMPTY there first.
  VariantInit(pVar);
  const PROPVARIANT& source = *pPropVar;
  BSTR text = nullptr;
  switch (source.vt) {
    case VT_LPWSTR:
      // A null string becomes an empty BSTR, which leaves a null `text` after the switch to mean
      // that memory ran out.
      text = SysAllocString(source.pwszVal != nullptr ? source.pwszVal : u"");
      break;
    case VT_LPSTR:
      text = BstrOf(platform::AnsiToUtf16(source.pszVal != nullptr ? source.pszVal : ""));
      break;
    case VT_CLSID:
      if (source.puuid == nullptr) return E_INVALIDARG;
      text = BstrOf(platform::GuidToString(*source.puuid));
      break;
    case VT_FILETIME: {
      DATE date = 0;
      if (!platform::FileTimeToVariantDate(source.filetime, date)) return E_INVALIDARG;
      pVar->vt = VT_DATE;
      pVar->date = date;
      return S_OK;
    }
    default: {
      // IsVariantKind also accepts references, so VT_BYREF has to be refused separately.
      if (!platform::IsVariantKind(source.vt) || (source.vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
      // The kinds both hold sit at the same place in both.
      VARIANT same;
      static_assert(sizeof same == sizeof source);
      // `same` only borrows the source's pointers and is never cleared; VariantCopy makes the copy
      // that *pVar owns.
      std::memcpy(&same, &source, sizeof same);
      return VariantCopy(pVar, &same);
    }
  }
  if (text == nullptr) return E_OUTOFMEMORY;
  pVar->vt = VT_BSTR;
  pVar->bstrVal = text;
  return S_OK;
}

HRESULT VariantToPropVariant(const VARIANT* pVar, PROPVARIANT* pPropVar) {
  if (pVar == nullptr || pPropVar == nullptr) return E_INVALIDARG;
  PropVariantInit(pPropVar);
  if (!platform::IsVariantKind(pVar->vt)) return DISP_E_BADVARTYPE;
  if (pVar->vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, pVar);
  if (FAILED(hr)) return hr;
  // Ownership moves with the bytes, so `copy` must not be cleared afterwards.
  std::memcpy(pPropVar, &copy, sizeof copy);
  return S_OK;
}

HRESULT VariantToFileTime(REFVARIANT varIn, PSTIME_FLAGS stfOut, FILETIME* pftOut) {
  if (pftOut == nullptr) return E_INVALIDARG;
  *pftOut = FILETIME{};
  if (varIn.vt != VT_DATE) return DISP_E_TYPEMISMATCH;
  if (stfOut != PSTF_UTC && stfOut != PSTF_LOCAL) return E_INVALIDARG;
  FILETIME time{};
  if (!platform::VariantDateToFileTime(varIn.date, time)) return E_INVALIDARG;
  // At this point `time` holds the local clock reading as if it were UTC. It is split into
  // calendar fields, shifted by the current zone's rules and joined again: in Berlin, 45292.0
  // (2024-01-01 00:00) becomes 2023-12-31 23:00 UTC. Passing through SYSTEMTIME cuts fractions
  // below a millisecond.
  if (stfOut == PSTF_LOCAL) {
    SYSTEMTIME local{}, utc{};
    if (!FileTimeToSystemTime(&time, &local) ||
        !TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
        !SystemTimeToFileTime(&utc, &time))
      return E_INVALIDARG;
  }
  *pftOut = time;
  return S_OK;
}
