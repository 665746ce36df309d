// The records the framework hands to the item operations, one per kind of event.
#pragma once

#include "framework/cstring.h"
#include "framework/ptr_list.h"
#include "framework/shell_menu.h"
#include "platform/idlist.h"
#include "platform/types.h"

class CNSEDataObject;
class CNSEFolder;
struct IDataObject;

// Enumeration of a folder.
struct CGetChildrenEventArgs {
  HWND Owner = nullptr;  // may be null
  DWORD Flags = 0;       // SHCONTF bits
  // Each entry is a CNSEItem* carrying one reference, which the framework takes over once the
  // operation returns.
  CPtrList Children;
};

// Lookup of one child by the name the user typed or the shell parsed.
struct CGetChildFromDisplayNameEventArgs {
  HWND Owner = nullptr;
  CString DisplayName;
  BOOL MustExist = FALSE;  // the name must denote an existing file
};

// The context menu of the selected items (none: the folder's background) being filled.
struct CGetMenuitemsEventArgs {
  CShellMenu* Menu = nullptr;  // the shell's menu
  // Each entry is a CNSEItem* the framework holds a reference on for the event.
  CPtrList Items;
  UINT Flags = 0;                // CMF_ bits of QueryContextMenu
  UINT ExtraCommandIdsUsed = 0;  // ids the handler used outside the menu
  UINT CommandIdsAvailable = 0;  // idCmdLast - idCmdFirst + 1
  UINT Index = 0;                // indexMenu of QueryContextMenu
};

// An entry chosen from a context menu, or a verb the shell invoked by name.
struct CExecuteMenuitemsEventArgs {
  CShellMenuItem* Item = nullptr;  // the chosen entry
  CPtrList Items;                  // as in CGetMenuitemsEventArgs
  HWND Owner = nullptr;            // hwnd of CMINVOKECOMMANDINFO
  int ShowCommand = 0;             // its nShow
  DWORD Mask = 0;                  // its fMask
};

// In-place renaming of an item.
struct CChangeNameEventArgs {
  HWND Owner = nullptr;
  CString NewName;
};

// Where the shell finds an item's icon.
struct CGetIconFileAndIndexEventArgs {
  enum LocationKind {
    kNoLocation = 0,    // the shell's default icon
    kFileAndIndex = 1,  // IconFile and IconIndex (an empty file counts as kNoLocation)
    kOwnIcons = 2,      // the item draws its own (GetIcons); the index goes on as not-a-file
    kSystemImageList = 3,
  };

  CString IconFile;
  int IconIndex = 0;
  LocationKind Kind = kNoLocation;
};

// A thumbnail the shell asks an item for. The size is what the shell would like; the bitmap
// may have another.
struct CGetThumbnailEventArgs {
  UINT Width = 0;
  UINT Height = 0;
  DWORD ColorDepth = 0;  // bits a pixel
  DWORD Flags = 0;       // IEIFLAG bits
};

// The item's own icons, asked for when its icon location is kOwnIcons: each requested size in
// pixels, and the icons the item makes for them, which the framework hands to the shell (who
// destroys them). Null: no icon of that size.
struct CGetIconsEventArgs {
  UINT LargeIconSize = 0;
  UINT SmallIconSize = 0;
  HICON LargeIcon = nullptr;
  HICON SmallIcon = nullptr;
};

// Whether the shell may keep an item's thumbnail in its cache, and ask for its date stamp to
// tell when it is stale.
enum class CachingPolicy : int {
  kNoCaching = 0,
  kCache = 1,
};

// The OK button of a common file dialog showing one of the namespace's views.
struct CCommonDialogOKButtonClickedEventArgs {
  CString FileName;  // the text of the dialog's file-name box
};

// Where a folder that stands for another one points (a folder shortcut's target).
struct CExtensionTargetInfo {
  PCIDLIST_ABSOLUTE TargetFolder = nullptr;  // owned by the caller
  CString TargetParsingName;
  DWORD Attributes = 0;  // FILE_ATTRIBUTE bits; 0 when unknown
};

// A drag over a folder, a drop on it or a paste into it; and, with all but the data object 0,
// the outcome of a transfer out of it.
struct CNSEDragEventArgs {
  DWORD AllowedEffects = 0;  // DROPEFFECT bits the source allows
  // What is dragged: the source's object as OLE hands it over (CNSEDataObject::FromDataObject
  // finds the framework's own among them). Not referenced by the event.
  IDataObject* DataObject = nullptr;
  DWORD Effect = 0;    // in: the effect answered last during this drag; out: this answer
  DWORD KeyState = 0;  // MK_ bits
  LONG X = 0;          // the pointer, screen coordinates
  LONG Y = 0;
  HWND Window = nullptr;  // the top-level window under the pointer
};

// A data object being filled for the items it stands for.
struct CInitDataObjectEventArgs {
  CNSEDataObject* DataObject = nullptr;
  CNSEFolder* Folder = nullptr;  // the folder whose items they are
  CPtrList Items;                // CNSEItem*, held by the data object
};
