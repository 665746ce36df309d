#include "folder/file_dialog_events.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "folder/folder.h"
#include "platform/com_memory.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

namespace {

// The dialog's results: GetResults of an Open dialog, else its one GetResult.
HRESULT Results(IFileDialog& dialog, ComPtr<IShellItemArray>& results) {
  ComPtr<IFileOpenDialog> open;
  if (SUCCEEDED(dialog.QueryInterface(IID_PPV_ARGS(open.ReleaseAndGetAddressOf())))) {
    return open->GetResults(results.ReleaseAndGetAddressOf());
  }
  ComPtr<IShellItem> result;
  HRESULT hr = dialog.GetResult(result.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return SHCreateShellItemArrayFromShellItem(result.Get(),
                                             IID_PPV_ARGS(results.ReleaseAndGetAddressOf()));
}

HWND DialogWindow(IFileDialog& dialog) {
  ComPtr<IOleWindow> window;
  HWND hwnd = nullptr;
  if (FAILED(dialog.QueryInterface(IID_PPV_ARGS(window.ReleaseAndGetAddressOf()))) ||
      FAILED(window->GetWindow(&hwnd))) {
    return nullptr;
  }
  return hwnd;
}

// The item's name in its folder, and its folder's absolute ID list into `parent`.
HRESULT NameAndParent(IShellItem* item, std::u16string& name,
                      std::unique_ptr<ITEMIDLIST>& parent) {
  if (item == nullptr) return E_POINTER;
  LPWSTR text = nullptr;
  HRESULT hr = item->GetDisplayName(SIGDN_PARENTRELATIVEPARSING, &text);
  if (FAILED(hr)) return hr;
  name = text;
  CoTaskMemFree(text);
  ComPtr<IParentAndItem> parent_and_item;
  hr = item->QueryInterface(IID_PPV_ARGS(parent_and_item.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  ComPtr<IShellFolder> folder;
  hr = parent_and_item->GetParentAndItem(nullptr, folder.ReleaseAndGetAddressOf(), nullptr);
  if (FAILED(hr)) return hr;
  ComPtr<IPersistFolder2> persist;
  hr = folder->QueryInterface(IID_PPV_ARGS(persist.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  PIDLIST_ABSOLUTE list = nullptr;
  hr = persist->GetCurFolder(&list);
  if (FAILED(hr)) return hr;
  parent.reset(list);
  return S_OK;
}

}  // namespace

// IUnknown

HRESULT CFileDialogEvents::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IFileDialogEvents) return E_NOINTERFACE;
  *ppv = static_cast<IFileDialogEvents*>(this);
  AddRef();
  return S_OK;
}

ULONG CFileDialogEvents::AddRef() {
  return static_cast<ULONG>(++references_);
}

ULONG CFileDialogEvents::Release() {
  const LONG remaining = --references_;
  if (remaining == 0) delete this;
  return static_cast<ULONG>(remaining);
}

// IFileDialogEvents

HRESULT CFileDialogEvents::OnFileOk(IFileDialog* pfd) {
  if (pfd == nullptr) return E_INVALIDARG;
  ComPtr<IShellItemArray> results;
  HRESULT hr = Results(*pfd, results);
  if (FAILED(hr)) return hr;
  DWORD count = 0;
  hr = results->GetCount(&count);
  if (FAILED(hr)) return hr;
  if (count == 0 || mode_ != kSaveDialog) return S_OK;

  const HWND window = DialogWindow(*pfd);
  std::vector<std::u16string> names;
  std::unique_ptr<ITEMIDLIST> parent;
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    hr = results->GetItemAt(i, item.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    std::u16string name;
    hr = NameAndParent(item.Get(), name, parent);  // the last item's folder stands
    if (FAILED(hr)) return hr;
    names.push_back(std::move(name));
  }
  if (names.empty()) return S_OK;
  bool ok = true;
  hr = Server::PrepareToSaveFile(COrvikTarnEZMFCFolder::guid, parent.get(), names.front(), window,
                                 ok)
           .hr;
  // The service refusing the file keeps the dialog open.
  if (hr == S_OK && !ok) return S_FALSE;
  return hr;
}

HRESULT CFileDialogEvents::OnFolderChanging(IFileDialog*, IShellItem*) {
  return E_NOTIMPL;
}
HRESULT CFileDialogEvents::OnFolderChange(IFileDialog*) {
  return E_NOTIMPL;
}
HRESULT CFileDialogEvents::OnSelectionChange(IFileDialog*) {
  return E_NOTIMPL;
}
HRESULT CFileDialogEvents::OnShareViolation(IFileDialog*, IShellItem*,
                                            FDE_SHAREVIOLATION_RESPONSE*) {
  return E_NOTIMPL;
}
HRESULT CFileDialogEvents::OnTypeChange(IFileDialog*) {
  return E_NOTIMPL;
}
HRESULT CFileDialogEvents::OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) {
  return E_NOTIMPL;
}

HRESULT CreateFileDialogEvents(int mode, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  auto* sink = new (std::nothrow) CFileDialogEvents(mode);
  if (sink == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = sink->QueryInterface(riid, ppv);
  sink->Release();
  return hr;
}

}  // namespace RuvuvOdorazazavOD
