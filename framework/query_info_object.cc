#include "framework/query_info_object.h"

#include <memory>

#include "framework/hresult_guard.h"
#include "framework/module_state.h"
#include "platform/shell_types.h"

namespace {

class CNSEQueryInfo final : public IQueryInfo, private CModuleComObject {
 public:
  explicit CNSEQueryInfo(CNSEItem* item) : item_(item) { item_->InternalAddRef(); }

  // IUnknown

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IQueryInfo) return E_NOINTERFACE;
    *ppv = static_cast<IQueryInfo*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IQueryInfo

  HRESULT GetInfoTip(DWORD, PWSTR* ppwszTip) override {
    if (ppwszTip == nullptr) return E_POINTER;
    *ppwszTip = nullptr;
    return GuardedCall([&] {
      CString tip;
      item_->GetInfoTip(tip);
      return SHStrDupW(tip.GetString(), ppwszTip);
    });
  }

  HRESULT GetInfoFlags(DWORD* pdwFlags) override {
    if (pdwFlags != nullptr) *pdwFlags = 0;
    return E_NOTIMPL;
  }

 private:
  ~CNSEQueryInfo() override = default;

  const std::unique_ptr<CNSEItem> item_;  // referenced
};

}  // namespace

HRESULT CreateQueryInfoObject(CNSEItem* item, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (item == nullptr) return E_INVALIDARG;
  return GuardedCall([&] {
    ComPtr<IQueryInfo> query_info;
    query_info.Attach(new CNSEQueryInfo(item));
    return query_info->QueryInterface(riid, ppv);
  });
}
