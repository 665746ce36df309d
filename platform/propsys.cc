#include "platform/propsys.h"

#include <cstring>

#include "platform/com_memory.h"

namespace {

// Kinds whose value is held in place and needs no freeing.
bool IsPlainKind(VARTYPE vt) {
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
    case VT_HRESULT:
      return true;
    default:
      return (vt & VT_BYREF) != 0;  // a reference to someone else's value
  }
}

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
  ok = copy != nullptr;
  return copy;
}

}  // namespace

void VariantInit(VARIANTARG* pvarg) {
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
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
  if (pvargDest == pvargSrc) return S_OK;
  if (pvargSrc->vt != VT_BSTR && pvargSrc->vt != VT_UNKNOWN && !IsPlainKind(pvargSrc->vt))
    return DISP_E_BADVARTYPE;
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
  PropVariantInit(pvar);
  return S_OK;
}

HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc) {
  if (pvarDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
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
      if (!ok) copy.calpwstr.cElems = 0;
      for (ULONG i = 0; ok && i < source.cElems; ++i) {
        copy.calpwstr.pElems[i] = TaskCopy(source.pElems[i]);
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
