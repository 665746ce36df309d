// Icons kept in files, as icon locations name them ("shell32.dll" and an index). This platform
// has one such file, the shell's own: in shell32.dll index 0 is the icon of a file of no known
// type and indices 3 and 4 the folder's, drawn from the desktop's icon theme.
#pragma once

#include "platform/types.h"

// The icon at iIndex of the file pszIconFile (any folder, any case): the large at
// LOWORD(nIconSize) pixels into *phiconLarge and the small at HIWORD(nIconSize) into
// *phiconSmall, each new and owned by the caller (DestroyIcon); either pointer may be null.
// uFlags is not used. S_OK; S_FALSE for an index the file has no icon at; E_FAIL for any other
// file, or a size of 0 asked for; E_INVALIDARG for a null file. Both outputs are cleared on
// entry and stay null on failure.
HRESULT SHDefExtractIconW(LPCWSTR pszIconFile, int iIndex, UINT uFlags, HICON* phiconLarge,
                          HICON* phiconSmall, UINT nIconSize);
