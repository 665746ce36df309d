// The folder's view: whether the shell may open one here, what it shows while empty, and the
// mode it opens in.
#include <exception>

#include "folder/folder.h"
#include "folder/picker_gate.h"

namespace RuvuvOdorazazavOD {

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
  // A shell view (IShellView, IShellView2, IShellView3) gets its change-notification window
  // and its owner window's entry in the path-to-window map with change notification.
  return object;
}

}  // namespace RuvuvOdorazazavOD
