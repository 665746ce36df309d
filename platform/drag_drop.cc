// The drop targets of windows and the drag loop.
#include "platform/drag_drop.h"

#include <map>
#include <mutex>
#include <new>

#include "platform/window.h"

namespace {

struct DropTargets {
  std::mutex lock;
  std::map<HWND, ComPtr<IDropTarget>> by_window;
};

DropTargets& Targets() {
  static DropTargets targets;
  return targets;
}

thread_local std::vector<platform::DragMovement> drag_input;

// The target of `window` or of its nearest ancestor that has one.
ComPtr<IDropTarget> TargetOf(HWND window) {
  DropTargets& targets = Targets();
  for (; window != nullptr; window = GetParent(window)) {
    std::lock_guard lock(targets.lock);
    if (auto found = targets.by_window.find(window); found != targets.by_window.end())
      return found->second;
  }
  return nullptr;
}

class LeftButtonDropSource final : public platform::ComObject<IDropSource> {
 public:
  // IDropSource
  HRESULT QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) override {
    if (fEscapePressed) return DRAGDROP_S_CANCEL;
    return (grfKeyState & MK_LBUTTON) == 0 ? DRAGDROP_S_DROP : S_OK;
  }
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  ~LeftButtonDropSource() = default;
};

}  // namespace

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* pDropTarget) {
  if (pDropTarget == nullptr) return E_INVALIDARG;
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  DropTargets& targets = Targets();
  std::lock_guard lock(targets.lock);
  if (!targets.by_window.emplace(hwnd, ComPtr<IDropTarget>(pDropTarget)).second)
    return DRAGDROP_E_ALREADYREGISTERED;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  ComPtr<IDropTarget> revoked;
  DropTargets& targets = Targets();
  std::lock_guard lock(targets.lock);
  auto found = targets.by_window.find(hwnd);
  if (found == targets.by_window.end()) return DRAGDROP_E_NOTREGISTERED;
  revoked = std::move(found->second);  // released once the lock is given back
  targets.by_window.erase(found);
  return S_OK;
}

HRESULT DoDragDrop(IDataObject* pDataObj, IDropSource* pDropSource, DWORD dwOKEffects,
                   DWORD* pdwEffect) {
  if (pdwEffect != nullptr) *pdwEffect = DROPEFFECT_NONE;
  if (pDataObj == nullptr || pDropSource == nullptr || pdwEffect == nullptr) return E_INVALIDARG;
  const std::vector<platform::DragMovement> movements = std::exchange(drag_input, {});
  ComPtr<IDropTarget> target;
  for (const platform::DragMovement& movement : movements) {
    HRESULT go_on = pDropSource->QueryContinueDrag(movement.escape, movement.key_state);
    if (go_on == DRAGDROP_S_DROP) {
      if (!target) return DRAGDROP_S_DROP;
      DWORD effect = dwOKEffects;
      HRESULT hr = target->Drop(pDataObj, movement.key_state, movement.point, &effect);
      if (FAILED(hr)) return hr;
      *pdwEffect = effect & dwOKEffects;
      return DRAGDROP_S_DROP;
    }
    if (go_on != S_OK) break;
    ComPtr<IDropTarget> under = TargetOf(movement.window);
    DWORD effect = dwOKEffects;
    if (under != target) {
      if (target) target->DragLeave();
      target = std::move(under);
      if (target &&
          FAILED(target->DragEnter(pDataObj, movement.key_state, movement.point, &effect))) {
        target.Reset();  // a target that fails to enter is not dragged over
      }
    } else if (target) {
      target->DragOver(movement.key_state, movement.point, &effect);
    }
    pDropSource->GiveFeedback(target ? effect & dwOKEffects : DROPEFFECT_NONE);
  }
  if (target) target->DragLeave();
  return DRAGDROP_S_CANCEL;
}

namespace platform {

void SetDragInput(std::vector<DragMovement> movements) {
  drag_input = std::move(movements);
}

IDropSource* CreateLeftButtonDropSource() {
  return new (std::nothrow) LeftButtonDropSource;
}

}  // namespace platform
