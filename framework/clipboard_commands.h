// The framework's cut, copy and paste, as the folder's context menu carries them out.
#pragma once

#include <memory>
#include <vector>

#include "framework/nse_folder.h"

// Cut (`cut`) or copy: a data object for `items` of `folder`, filled by its InitDataObject, with
// "Preferred DropEffect" DROPEFFECT_MOVE for a cut and DROPEFFECT_COPY | DROPEFFECT_LINK for a
// copy, put on the clipboard. A failure leaves the clipboard as it was.
HRESULT CutOrCopyToClipboard(CNSEFolder* folder, std::vector<std::unique_ptr<CNSEItem>> items,
                             bool cut);

// Paste of the clipboard's object into `folder`, or into the selected item when exactly one is
// selected (a file takes nothing). The effect is the object's "Preferred DropEffect", and
// without one nothing is pasted; "WithinNSE_MFC" = 1 is written into it. The target is asked
// for the effect first (DragEnter with that effect and no keys, as a drag would have), then
// DragDrop carries the paste out. `owner` is the command's window.
HRESULT PasteFromClipboard(CNSEFolder* folder, const std::vector<CNSEItem*>& selected, HWND owner);
