// The framework's own view callback: what a folder's view asks of the folder when the folder
// adds nothing of its own.
#pragma once

#include "framework/nse_folder.h"
#include "platform/shell_view.h"

// A new callback for the views of `folder` (referenced for the callback's life) in *callback,
// with one reference for the caller. *callback is cleared on entry; E_POINTER for null
// callback, E_INVALIDARG for a null folder, E_OUTOFMEMORY.
//
// The callback answers SFVM_DEFVIEWMODE with the folder's GetDefaultViewStyle (unless that is
// FVM_AUTO, the view's own choice), tells the folder its view's window at SFVM_WINDOWCREATED
// (CNSEFolder::GetShellView) and that the view is initialised (OnViewInitialized), calls its
// OnSelectionChanged at SFVM_SELECTIONCHANGED, and leaves every other message to the view
// (E_NOTIMPL).
HRESULT CreateDefaultViewCallback(CNSEFolder* folder, IShellFolderViewCB** callback);
