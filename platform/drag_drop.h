// Drag and drop: the drop source and drop target interfaces, the windows that accept drops
// (RegisterDragDrop) and the drag loop (DoDragDrop).
//
// Nothing is drawn and there is no mouse: a host says beforehand where the pointer goes
// (platform::SetDragInput), and DoDragDrop follows that path as it would follow the mouse,
// asking the source whether to go on at every movement and calling the targets of the windows
// passed over, as OLE's loop does.
#pragma once

#include <vector>

#include "platform/data_object.h"
#include "platform/shell_types.h"

// {00000121-0000-0000-C000-000000000046}
inline constexpr IID IID_IDropSource{
    0x00000121, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000122-0000-0000-C000-000000000046}
inline constexpr IID IID_IDropTarget{
    0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IDropSource : IUnknown {
  static constexpr const IID& kIid = IID_IDropSource;

  // S_OK to go on, DRAGDROP_S_DROP to drop where the pointer is, DRAGDROP_S_CANCEL to stop.
  virtual HRESULT QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) = 0;
  // The effect the target answered, for the source to show; DRAGDROP_S_USEDEFAULTCURSORS.
  virtual HRESULT GiveFeedback(DWORD dwEffect) = 0;
};

struct IDropTarget : IUnknown {
  static constexpr const IID& kIid = IID_IDropTarget;

  // *pdwEffect comes in as the effects the source allows and goes out as the one a drop would
  // have (DROPEFFECT_NONE to refuse).
  virtual HRESULT DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt,
                            DWORD* pdwEffect) = 0;
  virtual HRESULT DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
};

// Makes pDropTarget (referenced until revoked or the window goes) the target of drops on hwnd.
// DRAGDROP_E_INVALIDHWND for a window that does not exist, DRAGDROP_E_ALREADYREGISTERED when
// the window has one, E_INVALIDARG for a null target.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* pDropTarget);
// DRAGDROP_E_NOTREGISTERED when the window has no target.
HRESULT RevokeDragDrop(HWND hwnd);

// Runs a drag of pDataObj along the path platform::SetDragInput gave this thread. At every
// movement it asks pDropSource->QueryContinueDrag with the movement's keys; the target is that
// of the movement's window or of its nearest ancestor that has one. Entering a window's target
// calls its DragEnter, moving over it DragOver, leaving it DragLeave; each answer, limited to
// dwOKEffects, goes to GiveFeedback. When the source answers DRAGDROP_S_DROP the target's Drop
// decides *pdwEffect (DROPEFFECT_NONE with no target) and the answer is DRAGDROP_S_DROP; when
// it answers DRAGDROP_S_CANCEL, or the path ends first, the target is left and the answer is
// DRAGDROP_S_CANCEL with DROPEFFECT_NONE. E_INVALIDARG for a null argument.
HRESULT DoDragDrop(IDataObject* pDataObj, IDropSource* pDropSource, DWORD dwOKEffects,
                   DWORD* pdwEffect);

namespace platform {

// One movement of the pointer during a drag: the window it is over (null for none), where,
// and the buttons and keys held (MK_ bits); `escape` when Esc was pressed.
struct DragMovement {
  HWND window = nullptr;
  POINTL point{0, 0};
  DWORD key_state = 0;
  bool escape = false;
};

// The path the next DoDragDrop on this thread follows, in place of the mouse. A drop source
// drops when the button that started the drag is no longer held, so a path usually ends with
// a movement whose keys lack it.
void SetDragInput(std::vector<DragMovement> movements);

// The drop source of a drag started with the left button: drops when it is released, cancels
// on Esc, uses the default cursors. One reference for the caller; null when memory runs out.
IDropSource* CreateLeftButtonDropSource();

}  // namespace platform
