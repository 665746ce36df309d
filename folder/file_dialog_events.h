// CFileDialogEvents: the sink a view's callback subscribes to the common file dialog hosting
// it. In a Save dialog, OK tells the service which file is about to be saved there
// (PrepareToSaveFile), and a refusal keeps the dialog open; in an Open dialog it does nothing,
// the folder's OnCommonDialogOKButtonClicked serving that case.
#pragma once

#include <atomic>

#include "platform/file_dialog.h"

namespace RuvuvOdorazazavOD {

class CFileDialogEvents final : public IFileDialogEvents {
 public:
  static constexpr int kOpenDialog = 1;
  static constexpr int kSaveDialog = 2;

  explicit CFileDialogEvents(int mode) : mode_(mode) {}

  // IUnknown: IUnknown and IFileDialogEvents.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IFileDialogEvents. OnFileOk: S_OK without a call in an Open dialog or without results;
  // in a Save dialog the service's answer: S_FALSE when it refuses the file, the call's
  // failure unchanged, else S_OK. The first failure reading the dialog's results is answered
  // as it came. The other events answer E_NOTIMPL.
  HRESULT OnFileOk(IFileDialog* pfd) override;
  HRESULT OnFolderChanging(IFileDialog* pfd, IShellItem* psiFolder) override;
  HRESULT OnFolderChange(IFileDialog* pfd) override;
  HRESULT OnSelectionChange(IFileDialog* pfd) override;
  HRESULT OnShareViolation(IFileDialog* pfd, IShellItem* psi,
                           FDE_SHAREVIOLATION_RESPONSE* pResponse) override;
  HRESULT OnTypeChange(IFileDialog* pfd) override;
  HRESULT OnOverwrite(IFileDialog* pfd, IShellItem* psi,
                      FDE_OVERWRITE_RESPONSE* pResponse) override;

 private:
  ~CFileDialogEvents() override = default;

  const int mode_;
  std::atomic<LONG> references_{1};
};

// A new sink for a dialog of `mode` (kOpenDialog or kSaveDialog), queried for riid into *ppv
// (cleared on entry); E_OUTOFMEMORY when it cannot be made.
HRESULT CreateFileDialogEvents(int mode, REFIID riid, void** ppv);

}  // namespace RuvuvOdorazazavOD
