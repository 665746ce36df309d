// The shell folder: the COM object the shell talks to for one CNSEFolder. It answers
// IShellFolder2 and IPersistFolder2 by calling the folder's operations, turns the children
// the folder lists into item IDs (CNSEItem::GetItemID) and item IDs back into children
// (CNSEFolder::ChildFromItemID).
//
// Item IDs that come in are untrusted. A child ID must be exactly one ID followed by the
// terminator; each ID is read only within its own cb, and what it holds is checked by the
// folder that decodes it. An ID the folder does not recognise, or cannot read, fails the call
// with E_INVALIDARG. No exception leaves the object: every method answers an HRESULT.
//
//   ParseDisplayName  a name of one or more levels separated by "\", each resolved by its
//                     folder's GetChildFromDisplayName; 0x80070002 when a level names nothing
//   EnumObjects       the folder's GetChildren with the shell's window and SHCONTF flags;
//                     of the children listed, the folders when SHCONTF_FOLDERS is asked for
//                     and the others when SHCONTF_NONFOLDERS is; E_FAIL when the folder
//                     refuses to enumerate
//   BindToObject      the shell folder of a child folder, at any depth; E_NOINTERFACE for an
//                     item that is not a folder
//   CompareIDs        the first items' CompareTo under the column in the low 16 bits of
//                     lParam, then the next level's, and a shorter list before a longer one
//   CreateViewObject  the background's context menu for IContextMenu
//                     (context_menu_object.h); the folder's drop target (drop_target.h) for
//                     IDropTarget; else the folder's GetViewObject for the shell's window and
//                     riid, E_NOINTERFACE when the folder answers no object
//   GetAttributesOf   the requested bits that every item's GetAttributes has (the folder's
//                     own for no items); E_FAIL for an item that fails SFGAO_VALIDATE
//   GetUIObjectOf     for IContextMenu, the context menu of one or more children; for
//                     IQueryInfo, the info tip of exactly one child (query_info_object.h); for
//                     IExtractIconW, IExtractImage(2) and IThumbnailProvider, the icon and
//                     thumbnail of exactly one child (item_image_object.h); for IDataObject,
//                     the data object of one or more children (nse_data_object.h); for
//                     IDropTarget, the drop target of exactly one child folder; E_INVALIDARG
//                     for any other number of IDs or an ID the folder cannot read;
//                     E_NOINTERFACE for any other interface
//   GetDisplayNameOf  the item's GetDisplayNameEx as a STRRET_WSTR
//   SetNameOf         the item's OnChangeName with the shell's window and the new name; when it
//                     takes the name, the item's new ID, announced to the shell
//                     (SHCNE_RENAMEFOLDER or SHCNE_RENAMEITEM with the old and the new absolute
//                     lists, delivered before the call returns) and shown selected in the
//                     folder's view; E_FAIL when it refuses, the item keeping its name
//   Initialize        the namespace root takes the host's ID list as its place in the shell
//   GetCurFolder      the folder's absolute ID list; S_FALSE before the root is placed
//
//   GetDetailsOf, GetDetailsEx, MapColumnToSCID, GetDefaultColumnState
//                     the folder's columns and its items' values (shell_folder_columns.h);
//                     E_INVALIDARG for an ID the folder cannot read
//   GetDefaultColumn  the name column, 0, for sorting and display
//
// The rest (BindToStorage) answers E_NOTIMPL.
#pragma once

#include "framework/nse_folder.h"
#include "platform/shell_folder.h"

// A new shell folder for `folder`, which it references for its life, queried for riid into
// *ppv. *ppv is cleared on entry; E_POINTER for null ppv, E_INVALIDARG for a null folder,
// E_NOINTERFACE, E_OUTOFMEMORY.
HRESULT CreateShellFolderObject(CNSEFolder* folder, REFIID riid, void** ppv);
