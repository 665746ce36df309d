#include "framework/enum_id_list.h"

#include <algorithm>
#include <utility>

#include "framework/hresult_guard.h"
#include "framework/module_state.h"

namespace {

using ChildIDs = std::vector<std::unique_ptr<ITEMIDLIST>>;

class CNSEEnumIDList final : public IEnumIDList, private CModuleComObject {
 public:
  CNSEEnumIDList(std::shared_ptr<const ChildIDs> ids, std::size_t position)
      : ids_(std::move(ids)), position_(position) {}

  // IUnknown

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumIDList) return E_NOINTERFACE;
    *ppv = static_cast<IEnumIDList*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IEnumIDList

  HRESULT Next(ULONG celt, PITEMID_CHILD* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched != nullptr) *pceltFetched = 0;
    if (rgelt == nullptr) return E_POINTER;
    // Without a count to report, only one ID may be asked for at a time.
    if (celt != 1 && pceltFetched == nullptr) return E_INVALIDARG;
    std::fill_n(rgelt, celt, nullptr);
    return GuardedCall([&] {
      const std::size_t count = std::min<std::size_t>(celt, ids_->size() - position_);
      for (std::size_t i = 0; i < count; ++i) {
        rgelt[i] = ILClone((*ids_)[position_ + i].get());
        if (rgelt[i] == nullptr) {
          // All or nothing: the caller gets no half-filled array to free.
          for (std::size_t given = 0; given < i; ++given)
            ILFree(std::exchange(rgelt[given], nullptr));
          return E_OUTOFMEMORY;
        }
      }
      position_ += count;
      if (pceltFetched != nullptr) *pceltFetched = static_cast<ULONG>(count);
      return count == celt ? S_OK : S_FALSE;
    });
  }

  HRESULT Skip(ULONG celt) override {
    const std::size_t count = std::min<std::size_t>(celt, ids_->size() - position_);
    position_ += count;
    return count == celt ? S_OK : S_FALSE;
  }

  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

  HRESULT Clone(IEnumIDList** ppenum) override {
    if (ppenum == nullptr) return E_POINTER;
    *ppenum = nullptr;
    return GuardedCall([&] {
      *ppenum = new CNSEEnumIDList(ids_, position_);
      return S_OK;
    });
  }

 private:
  ~CNSEEnumIDList() override = default;

  const std::shared_ptr<const ChildIDs> ids_;
  std::size_t position_;
};

}  // namespace

HRESULT CreateEnumIDList(ChildIDs ids, IEnumIDList** ppenum) {
  if (ppenum == nullptr) return E_POINTER;
  *ppenum = nullptr;
  return GuardedCall([&] {
    *ppenum = new CNSEEnumIDList(std::make_shared<const ChildIDs>(std::move(ids)), 0);
    return S_OK;
  });
}
