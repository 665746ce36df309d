#include "platform/service_provider.h"

HRESULT IUnknown_QueryService(IUnknown* punk, REFGUID guidService, REFIID riid, void** ppvOut) {
  if (ppvOut == nullptr) return E_POINTER;
  *ppvOut = nullptr;
  if (punk == nullptr) return E_FAIL;
  ComPtr<IServiceProvider> provider;
  HRESULT hr = punk->QueryInterface(IID_PPV_ARGS(provider.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  return provider->QueryService(guidService, riid, ppvOut);
}
