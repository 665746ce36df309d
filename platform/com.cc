#include "platform/com.h"

#include <cstdlib>
#include <cstring>

#include "platform/class_table.h"

namespace {

// The calling thread's apartment: how often it was entered, and as which kind.
thread_local int com_initialisations = 0;
thread_local DWORD apartment_kind = COINIT_MULTITHREADED;
thread_local int ole_initialisations = 0;

// A BSTR's block: the byte length, then the text and its terminator.
constexpr size_t kPrefixSize = sizeof(DWORD);

DWORD* Prefix(BSTR text) {
  return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(text) - kPrefixSize);
}

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
  const DWORD kind = dwCoInit & COINIT_APARTMENTTHREADED;
  if (com_initialisations > 0 && kind != apartment_kind) return RPC_E_CHANGED_MODE;
  apartment_kind = kind;
  return com_initialisations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (com_initialisations > 0) --com_initialisations;
}

HRESULT OleInitialize(LPVOID) {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(hr)) ++ole_initialisations;
  return hr;
}

void OleUninitialize() {
  if (ole_initialisations == 0) return;
  --ole_initialisations;
  CoUninitialize();
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (com_initialisations == 0) return CO_E_NOTINITIALIZED;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  return platform::CreatePlatformObject(rclsid, riid, ppv);
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(std::char_traits<OLECHAR>::length(psz)));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  size_t bytes = static_cast<size_t>(ui) * sizeof(OLECHAR);
  if (bytes > 0xFFFFFFF0u) return nullptr;  // the prefix holds 32 bits
  auto* block = static_cast<BYTE*>(std::malloc(kPrefixSize + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  auto text = reinterpret_cast<BSTR>(block + kPrefixSize);
  *Prefix(text) = static_cast<DWORD>(bytes);
  if (strIn != nullptr) std::memcpy(text, strIn, bytes);
  text[ui] = u'\0';
  return text;
}

void SysFreeString(BSTR bstrString) {
  if (bstrString != nullptr) std::free(Prefix(bstrString));
}

UINT SysStringLen(BSTR pbstr) {
  return pbstr != nullptr ? *Prefix(pbstr) / sizeof(OLECHAR) : 0;
}

UINT SysStringByteLen(BSTR bstr) {
  return bstr != nullptr ? *Prefix(bstr) : 0;
}
