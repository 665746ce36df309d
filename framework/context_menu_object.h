// The context menu: the COM object the shell gets for a selection of a folder's items
// (GetUIObjectOf) or for the folder's background (CreateViewObject), built on the folder's
// menu operations.
//
//   QueryContextMenu  the folder's GetMenuItemsDefault with CMF_DEFAULTONLY, else its
//                     GetMenuItems, with the shell's menu and the ids it reserved; answers the
//                     ids the entries took, or E_FAIL when they needed more than were reserved
//                     (the entries that fit stay in the menu)
//   InvokeCommand     the entry at the offset the shell passes, or for a verb given as text an
//                     entry of no menu whose caption, verb and help text are that verb; routed
//                     by its verb (verb_routing.h). E_INVALIDARG for an offset no entry has
//   GetCommandString  the verb or help text of the entry at the offset, in UTF-16 or the ANSI
//                     code page; GCS_VALIDATE answers S_OK for an entry that exists, S_FALSE
//                     otherwise
//
// Each QueryContextMenu makes new entries; offsets name the entries of the last one. The
// bitmaps of its menus' entries are released when they are removed from a menu or when the
// object goes (CShellMenuBitmaps). No exception leaves the object.
#pragma once

#include <memory>
#include <vector>

#include "framework/nse_folder.h"
#include "platform/context_menu.h"

// A new context menu for `items` of `folder` (none: the folder's background), holding their
// references for its life, queried for riid into *ppv. *ppv is cleared on entry; E_POINTER for
// null ppv, E_INVALIDARG for a null folder or item, E_NOINTERFACE, E_OUTOFMEMORY.
HRESULT CreateContextMenuObject(CNSEFolder* folder, std::vector<std::unique_ptr<CNSEItem>> items,
                                REFIID riid, void** ppv);
