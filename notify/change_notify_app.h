// CChangeNotifyApp: the change watcher of one shell view of a folder. A hidden window, owned
// by the view's owner window, receives the item-update events of the items directly inside the
// folder, and each one drops that item's cached column values, so that the view's next request
// for any of them goes to the data source.
//
// The object and its window are made and destroyed on the view's thread. Either may go first:
// a window destroyed with its owner leaves the object without window or registration, and an
// object deleted first leaves no pointer to itself in a window that outlives it.
#pragma once

#include "notify/change_watcher.h"
#include "platform/window.h"

namespace RuvuvOdorazazavOD {

class CChangeNotifyApp : public CShellItemChangeWatcher {
 public:
  // Creates the hidden window under `owner` (null: none) and watches `folder` (copied). When
  // the window cannot be made or the shell refuses the registration, the object stays without
  // a window and nothing is reported.
  CChangeNotifyApp(HWND owner, PCIDLIST_ABSOLUTE folder);
  // Stops watching and destroys the window.
  ~CChangeNotifyApp() override;

  // SHCNE_UPDATEITEM with the item and no second list: the item's cached values are cleared
  // under the namespace GUID they were stored under. Every other event is ignored.
  void OnChangeNotify(LONG event, PCIDLIST_ABSOLUTE item1, PCIDLIST_ABSOLUTE item2) override;

  // The hidden window; null when there is none (any more).
  HWND GetWindow() const { return window_; }

 private:
  static LRESULT WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
};

}  // namespace RuvuvOdorazazavOD
