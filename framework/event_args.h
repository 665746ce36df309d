// The records the framework hands to the item operations, one per kind of event.
#pragma once

#include "framework/cstring.h"
#include "framework/ptr_list.h"
#include "platform/idlist.h"
#include "platform/types.h"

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
