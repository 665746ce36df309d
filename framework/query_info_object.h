// The info tip of one item: the IQueryInfo the shell folder hands out for a child
// (GetUIObjectOf), answering the item's GetInfoTip.
//
//   GetInfoTip    the item's tip as a string from CoTaskMemAlloc, whatever the flags; an empty
//                 string when the item offers none
//   GetInfoFlags  no flags, E_NOTIMPL
//
// No exception leaves the object.
#pragma once

#include "framework/nse_item.h"
#include "platform/query_info.h"

// A new IQueryInfo for `item`, which it references for its life, queried for riid into *ppv.
// *ppv is cleared on entry; E_POINTER for null ppv, E_INVALIDARG for a null item,
// E_NOINTERFACE, E_OUTOFMEMORY.
HRESULT CreateQueryInfoObject(CNSEItem* item, REFIID riid, void** ppv);
