// The details of a shell folder: the IShellFolder2 column methods answered from the folder's
// GetColumn and its items' GetColumnValueEx, as the shell folder object hands them on.
//
//   GetDetailsOf(no item)   column `index`'s title, alignment and width; E_FAIL past the last
//                           column, which is how the shell counts them
//   GetDetailsOf(item)      the item's display text in the column (GetColumnValueEx asked with
//                           a VT_BSTR value); an empty text when it has none
//   GetDetailsEx            the item's typed value for a key (GetColumnValueEx asked with a
//                           VT_EMPTY value) under the folder's column of that key, or under a
//                           column of index -1 built for a key outside the set; E_FAIL when it
//                           has none. The property lists (tile, preview details, content view)
//                           are "prop:" and the canonical names of the keys of the columns the
//                           item's index lists name.
//   MapColumnToSCID         column `index`'s property key
//   GetDefaultColumnState   column `index`'s SHCOLSTATE bits
//
// Every out-parameter is cleared on entry; no exception leaves these functions.
#pragma once

#include "framework/nse_folder.h"
#include "platform/shell_folder.h"

HRESULT GetFolderDetailsOf(CNSEFolder& folder, CNSEItem* item, UINT index, SHELLDETAILS* details);
HRESULT GetItemDetailsEx(CNSEFolder& folder, CNSEItem& item, const SHCOLUMNID& key, VARIANT* value);
HRESULT MapFolderColumnToSCID(CNSEFolder& folder, UINT index, SHCOLUMNID* key);
HRESULT GetFolderColumnState(CNSEFolder& folder, UINT index, SHCOLSTATEF* state);
