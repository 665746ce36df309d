// The enumerator a shell folder hands out from EnumObjects: the child IDs its folder listed,
// taken at the moment of enumeration.
#pragma once

#include <memory>
#include <vector>

#include "platform/idlist.h"
#include "platform/shell_folder.h"

// A new IEnumIDList over `ids` (one-ID lists, taken over), positioned before the first, in
// *ppenum with one reference for the caller. *ppenum is cleared on entry; E_POINTER for null,
// E_OUTOFMEMORY.
//
// Next hands out copies (from CoTaskMemAlloc, freed by the caller). Clone shares the IDs and
// starts where the original stands. Any thread may call; one enumerator is not meant to be
// used by two threads at once.
HRESULT CreateEnumIDList(std::vector<std::unique_ptr<ITEMIDLIST>> ids, IEnumIDList** ppenum);
