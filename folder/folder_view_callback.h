// CFolderViewCB: the folder's view callback. It passes every view message to the framework's
// own callback and, told of its site (IObjectWithSite), finds the common file dialog that
// hosts the view, if any, and subscribes a CFileDialogEvents sink to it until the site
// changes.
#pragma once

#include <atomic>

#include "framework/nse_folder.h"
#include "platform/file_dialog.h"
#include "platform/service_provider.h"

namespace RuvuvOdorazazavOD {

class CFolderViewCB final : public IShellFolderViewCB_EZNSE, public IObjectWithSite {
 public:
  // Wraps `inner` (referenced for the callback's life). The count starts at 1.
  explicit CFolderViewCB(IShellFolderViewCB_EZNSE* inner);

  // IUnknown: IUnknown and IShellFolderViewCB give the view callback, IObjectWithSite the
  // second interface.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IShellFolderViewCB: the inner callback's answer.
  HRESULT MessageSFVCB(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  // IObjectWithSite. SetSite ends the previous dialog subscription, keeps the new site and
  // subscribes to the Open or Save dialog it belongs to; a site without one is written to
  // the debugger output. S_OK in every case.
  HRESULT SetSite(IUnknown* pUnkSite) override;
  HRESULT GetSite(REFIID riid, void** ppvSite) override;

 private:
  ~CFolderViewCB() override;

  // Subscribes a sink of `mode` to the dialog the site offers as `Dialog`; false when there
  // is none or it refuses.
  template <typename Dialog>
  bool Subscribe(int mode, ComPtr<Dialog>& dialog);
  void Unsubscribe();

  ComPtr<IShellFolderViewCB_EZNSE> inner_;
  std::atomic<LONG> references_{1};
  ComPtr<IUnknown> site_;
  DWORD cookie_ = 0;
  ComPtr<IFileOpenDialog> open_dialog_;
  ComPtr<IFileSaveDialog> save_dialog_;
};

}  // namespace RuvuvOdorazazavOD
