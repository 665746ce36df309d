// The folder's view: whether the shell may open one here, what it shows while empty, and the
// mode it opens in.
#include <exception>

#include <new>

#include "folder/folder.h"
#include "folder/folder_view_callback.h"
#include "folder/path_window_map.h"
#include "folder/picker_gate.h"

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
  try {
    SetEmptyText();
  } catch (const std::exception&) {
    return nullptr;
  }
  void* object = CNSEFolder::GetViewObject(owner, riid);
  if (object == nullptr || !IsShellView(riid)) return object;
  try {
    AttachShellView(owner);
  } catch (const std::exception&) {
    // The view works without its watcher or map entry.
  }
  return object;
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
