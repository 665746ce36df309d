// The drop target of a folder: OLE's drag calls turned into the folder's DragEnter, DragOver
// and DragDrop.
//
// Each call's event carries the effects the source allows, the data object, the effect this
// target answered last during the drag (0 at its start), the keys and the point; the window is
// the top-level window of the one the target was made for, which is the window under the
// pointer whenever OLE calls it. A drop carries the keys seen last during the drag with those
// of the drop, so that the button that started the drag is still in them. The event's effect
// goes back to OLE and is remembered as the last one.
#pragma once

#include "framework/nse_folder.h"
#include "platform/drag_drop.h"

// A new drop target for `folder` (referenced for the target's life) in `window` (may be null),
// queried for riid into *ppv. E_POINTER, E_INVALIDARG for a null folder, E_NOINTERFACE,
// E_OUTOFMEMORY.
HRESULT CreateDropTarget(CNSEFolder* folder, HWND window, REFIID riid, void** ppv);
