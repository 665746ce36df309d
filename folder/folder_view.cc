// The folder's view: whether the shell may open one here, what it shows while empty, the
// mode it opens in, and the columns it shows reaching the value cache.
#include <exception>
#include <new>

#include "columns/value_cache.h"
#include "folder/folder.h"
#include "folder/folder_view_callback.h"
#include "folder/path_window_map.h"
#include "folder/picker_gate.h"
#include "platform/column_manager.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

namespace {

bool IsShellView(REFIID riid) {
  return riid == IID_IShellView || riid == IID_IShellView2 || riid == IID_IShellView3;
}

}  // namespace

ViewStyle COrvikTarnEZMFCFolder::GetDefaultViewStyle() {
  return FVM_DETAILS;
}

void* COrvikTarnEZMFCFolder::GetViewObject(HWND owner, REFIID riid) {
  // The picker host gets no view, as it gets no children.
  if (!HostAllowsEnumeration()) return nullptr;
  SetEmptyText();  // raises only when memory runs out, as the framework's view may
  void* object = CNSEFolder::GetViewObject(owner, riid);
  if (object == nullptr || !IsShellView(riid)) return object;
  try {
    AttachShellView(owner);
  } catch (const std::exception&) {
    // The view works without its watcher or map entry.
  }
  // Its visible columns are known once it is initialised. The view is found then through its
  // window rather than held here: the view holds this folder, and a view the shell never
  // shows would keep both alive for good.
  view_awaits_initialisation_ = true;
  return object;
}

void COrvikTarnEZMFCFolder::OnViewInitialized() {
  if (!view_awaits_initialisation_) return;
  // A view without a column manager is asked again at a later call.
  const ComPtr<IShellView> view = GetShellView();
  ComPtr<IColumnManager> columns;
  if (!view || FAILED(view.As(&columns))) return;
  if (const Server::OwnedIDList folder = GetAbsoluteIDList()) {
    Server::Cache::RememberVisibleColumns(folder.get(), columns.Get());
  }
  view_awaits_initialisation_ = false;
}

IShellFolderViewCB_EZNSE* COrvikTarnEZMFCFolder::GetShellFolderViewCB() {
  IShellFolderViewCB_EZNSE* framework = CNSEFolder::GetShellFolderViewCB();
  if (framework == nullptr) return nullptr;
  auto* wrapper = new (std::nothrow) CFolderViewCB(framework);
  if (wrapper == nullptr) return framework;
  IShellFolderViewCB_EZNSE* callback = nullptr;
  const HRESULT hr = wrapper->QueryInterface(IID_PPV_ARGS(&callback));
  wrapper->Release();
  if (FAILED(hr)) return framework;
  framework->Release();  // the wrapper holds its own reference
  return callback;
}

void COrvikTarnEZMFCFolder::AttachShellView(HWND owner) {
  if (const std::unique_ptr<ITEMIDLIST> folder = GetAbsoluteIDList()) {
    view_object_ = std::make_unique<CChangeNotifyApp>(owner, folder.get());
  }
  ClearExpiredMappedPathToHwnds();
  CString path;
  GetPath(path, CString());
  PathWindowMap::Instance().Remember(path, owner);
}

void COrvikTarnEZMFCFolder::ClearExpiredMappedPathToHwnds() {
  PathWindowMap::Instance().ForgetExpired();
}

}  // namespace RuvuvOdorazazavOD
