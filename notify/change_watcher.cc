/*
 * Registers a window for one folder's item updates and turns each posted message back into a call
 * of OnChangeNotify. The registration id ties the calls together: registering again first ends the
 * earlier registration, and so does destruction.
 */
#include "notify/change_watcher.h"

namespace RuvuvOdorazazavOD {

namespace {

// Events whose two parameters are something other than item ID lists.
constexpr LONG kEventsWithoutItems = SHCNE_ASSOCCHANGED | SHCNE_EXTENDED_EVENT | SHCNE_FREESPACE |
                                     SHCNE_DRIVEADDGUI | SHCNE_UPDATEIMAGE |
                                     SHCNE_SERVERDISCONNECT;
static_assert(kEventsWithoutItems == 0x0C05C000);

}  // namespace

CShellItemChangeWatcher::~CShellItemChangeWatcher() {
  StopWatching();
}

HRESULT CShellItemChangeWatcher::Watch(PCIDLIST_ABSOLUTE folder, HWND window) {
  StopWatching();
  const SHChangeNotifyEntry entry{folder, FALSE};
  registration_ = SHChangeNotifyRegister(
      window, SHCNRF_InterruptLevel | SHCNRF_ShellLevel | SHCNRF_NewDelivery, SHCNE_UPDATEITEM,
      kNotificationMessage, 1, &entry);
  return registration_ != 0 ? S_OK : E_FAIL;
}

void CShellItemChangeWatcher::StopWatching() {
  if (registration_ == 0) return;
  SHChangeNotifyDeregister(registration_);
  registration_ = 0;
}

void CShellItemChangeWatcher::HandleNotification(WPARAM change, LPARAM process) {
  PIDLIST_ABSOLUTE* items = nullptr;
  LONG event = 0;
  // SHCNRF_NewDelivery makes the message carry a handle and a process id instead of the lists
  // themselves; the lock yields lists that stay valid until the unlock.
  HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(change),
                                          static_cast<DWORD>(process), &items, &event);
  if (lock == nullptr) return;
  if ((event & kEventsWithoutItems) == 0) OnChangeNotify(event, items[0], items[1]);
  // Uses only the local handle, since OnChangeNotify may have deleted this object.
  SHChangeNotification_Unlock(lock);
}

}  // namespace RuvuvOdorazazavOD
