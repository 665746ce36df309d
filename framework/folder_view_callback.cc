#include "framework/folder_view_callback.h"

#include <memory>

#include "framework/hresult_guard.h"
#include "framework/module_state.h"

namespace {

class CNSEFolderViewCallback final : public IShellFolderViewCB, private CModuleComObject {
 public:
  explicit CNSEFolderViewCallback(CNSEFolder* folder) : folder_(folder) {
    folder_->InternalAddRef();
  }

  // IUnknown

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IShellFolderViewCB) return E_NOINTERFACE;
    *ppv = static_cast<IShellFolderViewCB*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IShellFolderViewCB

  HRESULT MessageSFVCB(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == SFVM_WINDOWCREATED) {
      folder_->SetViewWindow(reinterpret_cast<HWND>(wParam));
      return GuardedCall([&] {
        folder_->OnViewInitialized();
        return S_OK;
      });
    }
    if (uMsg == SFVM_SELECTIONCHANGED) {
      return GuardedCall([&] {
        folder_->OnSelectionChanged();
        return S_OK;
      });
    }
    if (uMsg != SFVM_DEFVIEWMODE || lParam == 0) return E_NOTIMPL;
    return GuardedCall([&] {
      const ViewStyle style = folder_->GetDefaultViewStyle();
      if (style == FVM_AUTO) return E_NOTIMPL;
      *reinterpret_cast<FOLDERVIEWMODE*>(lParam) = style;
      return S_OK;
    });
  }

 private:
  ~CNSEFolderViewCallback() override = default;

  const std::unique_ptr<CNSEFolder> folder_;  // referenced
};

}  // namespace

HRESULT CreateDefaultViewCallback(CNSEFolder* folder, IShellFolderViewCB** callback) {
  if (callback == nullptr) return E_POINTER;
  *callback = nullptr;
  if (folder == nullptr) return E_INVALIDARG;
  return GuardedCall([&] {
    *callback = new CNSEFolderViewCallback(folder);
    return S_OK;
  });
}
