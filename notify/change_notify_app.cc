#include "notify/change_notify_app.h"

#include <memory>

#include "columns/value_cache.h"
#include "folder/folder.h"
#include "platform/module.h"

namespace RuvuvOdorazazavOD {

namespace {

HINSTANCE OwnModule() {
  static const char anchor = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

}  // namespace

CChangeNotifyApp::CChangeNotifyApp(HWND owner, PCIDLIST_ABSOLUTE folder) {
  window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0,
                            owner, nullptr, OwnModule(), nullptr);
  if (window_ == nullptr) return;
  // The pointer-sized forms: the object's address does not fit the 32-bit window longs.
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProcedure));
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (FAILED(Watch(folder, window_))) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    window_ = nullptr;
  }
}

CChangeNotifyApp::~CChangeNotifyApp() {
  StopWatching();
  if (window_ == nullptr) return;
  // Whatever reaches the window from now on (its destruction included) finds no object.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void CChangeNotifyApp::OnChangeNotify(LONG event, PCIDLIST_ABSOLUTE item1,
                                      PCIDLIST_ABSOLUTE item2) {
  if (event != SHCNE_UPDATEITEM || item1 == nullptr || item2 != nullptr || ILIsEmpty(item1)) {
    return;
  }
  const std::unique_ptr<ITEMIDLIST> parent(ILClone(item1));
  if (!parent) return;
  ILRemoveLastID(parent.get());
  // The values were stored under the folder's class id, which SetCLSID may have made differ
  // from the GUID of the module's name.
  Server::Cache::ClearItemValues(COrvikTarnEZMFCFolder::GetClassID(), parent.get(),
                                 ILFindLastID(item1));
}

LRESULT CChangeNotifyApp::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
  auto* self = reinterpret_cast<CChangeNotifyApp*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr || self->window_ != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // Destroyed with its owner before the object: the registration ends with the window.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->StopWatching();
    self->window_ = nullptr;
    return 0;
  }
  if (message != kNotificationMessage) return DefWindowProcW(hwnd, message, wParam, lParam);
  self->HandleNotification(wParam, lParam);
  return 1;
}

}  // namespace RuvuvOdorazazavOD
