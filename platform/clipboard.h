// The clipboard: one data object for the whole process, as the shell's clipboard is one for
// the session. Any thread may use it.
#pragma once

#include "platform/data_object.h"

// Puts pDataObj on the clipboard (referenced until it is replaced), releasing the one there
// before; null empties it.
HRESULT OleSetClipboard(IDataObject* pDataObj);

// The object on the clipboard, referenced for the caller; an object without formats when the
// clipboard is empty. E_INVALIDARG for null.
HRESULT OleGetClipboard(IDataObject** ppDataObj);

// Replaces the object on the clipboard by a copy of the data it gives in the formats it
// enumerates for the whole content (lindex -1, HGLOBAL or IStream), so that the clipboard no
// longer depends on its source; formats it cannot render are left out. S_OK also when the
// clipboard is empty.
HRESULT OleFlushClipboard();

// S_OK when pDataObj is the object on the clipboard, S_FALSE otherwise.
HRESULT OleIsCurrentClipboard(IDataObject* pDataObj);
