// CShellItemChangeWatcher: a window registered with the shell's change notification for the
// item-update events of the items directly inside one folder. The derived class owns the
// window and hands its notification messages to HandleNotification.
#pragma once

#include "platform/change_notify.h"
#include "platform/idlist.h"
#include "platform/types.h"

namespace RuvuvOdorazazavOD {

class CShellItemChangeWatcher {
 public:
  // The message the registration asks the shell to post to the window.
  static constexpr UINT kNotificationMessage = 1234;

  CShellItemChangeWatcher() = default;
  CShellItemChangeWatcher(const CShellItemChangeWatcher&) = delete;
  CShellItemChangeWatcher& operator=(const CShellItemChangeWatcher&) = delete;
  // Deregisters when registered.
  virtual ~CShellItemChangeWatcher();

  // One event as the shell delivered it; either list may be null. Called on the window's
  // thread, the lists valid for the call only.
  virtual void OnChangeNotify(LONG event, PCIDLIST_ABSOLUTE item1, PCIDLIST_ABSOLUTE item2) = 0;

  // (Re)registers `window` for SHCNE_UPDATEITEM on the items directly inside `folder` (copied
  // by the shell). S_OK, or E_FAIL when the shell refuses.
  HRESULT Watch(PCIDLIST_ABSOLUTE folder, HWND window);

 protected:
  void StopWatching();
  // Opens the notification a kNotificationMessage brought and passes it to OnChangeNotify,
  // unless its event's parameters are not item ID lists. A notification that no longer opens
  // is dropped. The object may be deleted by OnChangeNotify.
  void HandleNotification(WPARAM change, LPARAM process);

 private:
  ULONG registration_ = 0;  // 0 when not registered
};

}  // namespace RuvuvOdorazazavOD
