/*
 * Wraps the framework's view callback, passing its messages on, and adds a site to it. When a site
 * is set, the wrapper looks through it for an open dialog, then a save dialog, and subscribes to
 * the first that accepts. A new site, a null one or destruction ends the earlier subscription
 * first.
 */
#include "folder/folder_view_callback.h"

#include "folder/file_dialog_events.h"
#include "platform/debug_output.h"

namespace RuvuvOdorazazavOD {

CFolderViewCB::CFolderViewCB(IShellFolderViewCB_EZNSE* inner) : inner_(inner) {}

CFolderViewCB::~CFolderViewCB() {
  Unsubscribe();
}

// IUnknown

HRESULT CFolderViewCB::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IShellFolderViewCB) {
    *ppv = static_cast<IShellFolderViewCB_EZNSE*>(this);
  } else if (riid == IID_IObjectWithSite) {
    *ppv = static_cast<IObjectWithSite*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CFolderViewCB::AddRef() {
  return static_cast<ULONG>(++references_);
}

ULONG CFolderViewCB::Release() {
  const LONG remaining = --references_;
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

// IShellFolderViewCB

HRESULT CFolderViewCB::MessageSFVCB(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return inner_->MessageSFVCB(uMsg, wParam, lParam);
}

// IObjectWithSite

HRESULT CFolderViewCB::SetSite(IUnknown* pUnkSite) {
  Unsubscribe();
  site_ = ComPtr<IUnknown>(pUnkSite);
  if (!site_) return S_OK;
  // The save dialog is tried after the open one has failed, so at most one is held and a single
  // cookie_ is enough. Finding neither is no error: the site stays set.
  if (!Subscribe(1, open_dialog_) && !Subscribe(2, save_dialog_)) {
    OutputDebugStringW(u"Failed to subscribe for IFileDialogEvents::Advise\n");
  }
  return S_OK;
}

HRESULT CFolderViewCB::GetSite(REFIID riid, void** ppvSite) {
  if (ppvSite == nullptr) return E_POINTER;
  *ppvSite = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(riid, ppvSite);
}

template <typename Dialog>
bool CFolderViewCB::Subscribe(int mode, ComPtr<Dialog>& dialog) {
  HRESULT hr = IUnknown_QueryService(site_.Get(), IID_ICommDlgBrowser, Dialog::kIid,
                                     reinterpret_cast<void**>(dialog.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return false;
  ComPtr<IFileDialogEvents> sink;
  hr = CreateFileDialogEvents(mode, IID_PPV_ARGS(sink.ReleaseAndGetAddressOf()));
  if (SUCCEEDED(hr)) hr = dialog->Advise(sink.Get(), &cookie_);
  if (SUCCEEDED(hr)) return true;
  // The dialog was found but the subscription failed. Dropping it keeps Unsubscribe from calling
  // Unadvise with a cookie that was never given.
  cookie_ = 0;
  dialog.Reset();
  return false;
}

void CFolderViewCB::Unsubscribe() {
  site_.Reset();
  if (open_dialog_) open_dialog_->Unadvise(cookie_);
  if (save_dialog_) save_dialog_->Unadvise(cookie_);
  open_dialog_.Reset();
  save_dialog_.Reset();
  cookie_ = 0;
}

}  // namespace RuvuvOdorazazavOD
