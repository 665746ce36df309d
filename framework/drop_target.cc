// The folder's drop target.
#include "framework/drop_target.h"

#include <new>

#include "framework/hresult_guard.h"
#include "framework/module_state.h"
#include "platform/window.h"

namespace {

// The window itself, or the first of its ancestors that is not a child window.
HWND TopLevel(HWND window) {
  while (window != nullptr && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0) {
    HWND parent = GetParent(window);
    if (parent == nullptr) break;
    window = parent;
  }
  return window;
}

class CNSEDropTarget final : public IDropTarget, private CModuleComObject {
 public:
  CNSEDropTarget(CNSEFolder* folder, HWND window) : folder_(folder), window_(window) {
    folder_->InternalAddRef();
  }

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDropTarget) return E_NOINTERFACE;
    *ppv = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IDropTarget
  HRESULT DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt,
                    DWORD* pdwEffect) override {
    if (pdwEffect == nullptr) return E_INVALIDARG;
    data_ = ComPtr<IDataObject>(pDataObj);
    last_effect_ = DROPEFFECT_NONE;
    return Call(&CNSEFolder::DragEnter, grfKeyState, pt, pdwEffect);
  }
  HRESULT DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override {
    if (pdwEffect == nullptr) return E_INVALIDARG;
    return Call(&CNSEFolder::DragOver, grfKeyState, pt, pdwEffect);
  }
  HRESULT DragLeave() override {
    data_.Reset();
    return S_OK;
  }
  HRESULT Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override {
    if (pdwEffect == nullptr) return E_INVALIDARG;
    data_ = ComPtr<IDataObject>(pDataObj);
    HRESULT hr = Call(&CNSEFolder::DragDrop, grfKeyState | last_keys_, pt, pdwEffect);
    data_.Reset();
    return hr;
  }

 private:
  ~CNSEDropTarget() override { folder_->InternalRelease(); }

  HRESULT Call(void (CNSEFolder::*operation)(CNSEDragEventArgs&), DWORD keys, POINTL pt,
               DWORD* effect) {
    CNSEDragEventArgs args;
    args.AllowedEffects = *effect;
    args.DataObject = data_.Get();
    args.Effect = last_effect_;
    args.KeyState = keys;
    args.X = pt.x;
    args.Y = pt.y;
    args.Window = TopLevel(window_);
    HRESULT hr = GuardedCall([&] {
      (folder_->*operation)(args);
      return S_OK;
    });
    *effect = SUCCEEDED(hr) ? args.Effect : DROPEFFECT_NONE;
    last_effect_ = *effect;
    last_keys_ = keys;
    return hr;
  }

  CNSEFolder* const folder_;  // referenced
  const HWND window_;
  ComPtr<IDataObject> data_;  // during a drag
  DWORD last_effect_ = DROPEFFECT_NONE;
  DWORD last_keys_ = 0;
};

}  // namespace

HRESULT CreateDropTarget(CNSEFolder* folder, HWND window, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (folder == nullptr) return E_INVALIDARG;
  ComPtr<IDropTarget> target;
  target.Attach(new (std::nothrow) CNSEDropTarget(folder, window));
  if (!target) return E_OUTOFMEMORY;
  return target->QueryInterface(riid, ppv);
}
