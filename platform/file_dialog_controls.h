// The host's side of a common file dialog (file_dialog.h): what a user does in it, for a host
// that drives the dialog itself instead of a person. Every call runs on the thread that
// opened the dialog; Show pumps that thread's messages until the dialog closes.
//
//   Open          the dialog window (class "#32770", its title, a file-name box cmb13) over
//                 the owner, showing a folder through the folder's own view, the dialog as the
//                 view's browser: the view's owner window answers CWM_GETISHELLBROWSER, and the
//                 browser offers the dialog as the service IID_ICommDlgBrowser;
//   BrowseInto    the current folder's child folder in place of it (OnFolderChange follows);
//   TypeFileName  the file-name box's text, as typed;
//   SelectItem    the view's selection;
//   PressOk       WM_COMMAND IDOK to the dialog window, as its OK button sends it. The names in
//                 the box ("a.txt", or several in double quotation marks, side by side) else
//                 the selected files are the results; in an Open dialog each must exist, in a
//                 Save dialog a name that does not is a new file in the current folder. A
//                 single folder chosen is browsed into instead. Each sink's OnFileOk may
//                 refuse the results; else the dialog closes with them.
#pragma once

#include "platform/file_dialog.h"

namespace platform {

// {5C1F34C5-6A53-4F1B-9D0C-8B8F3E0B7A21}
inline constexpr IID IID_IFileDialogControls{
    0x5C1F34C5, 0x6A53, 0x4F1B, {0x9D, 0x0C, 0x8B, 0x8F, 0x3E, 0x0B, 0x7A, 0x21}};

struct IFileDialogControls : IUnknown {
  static constexpr const IID& kIid = IID_IFileDialogControls;

  // Opens the dialog over `owner` (may be null) in `folder`, whose absolute ID list is
  // `folder_list` (copied) and whose file-system path is `folder_path` (null when it has none:
  // a new name cannot be saved there). E_UNEXPECTED once opened; the view's failure.
  virtual HRESULT Open(HWND owner, IShellFolder* folder, PCIDLIST_ABSOLUTE folder_list,
                       LPCWSTR folder_path) = 0;
  // E_UNEXPECTED while not open; the folder's failure to bind or show the child.
  virtual HRESULT BrowseInto(PCUITEMID_CHILD child) = 0;
  // The view of the current folder, referenced; E_UNEXPECTED while not open.
  virtual HRESULT GetCurrentView(IShellView** view) = 0;
  virtual HRESULT TypeFileName(LPCWSTR text) = 0;
  // Selects `child` in the view, the others staying selected with `add`, else deselected.
  virtual HRESULT SelectItem(PCUITEMID_CHILD child, BOOL add) = 0;
  // S_OK when the dialog closed with results; S_FALSE when it stays open (nothing chosen, a
  // name that is not there, a folder browsed into, or a sink that refused).
  virtual HRESULT PressOk() = 0;
  // Closes the dialog without results.
  virtual HRESULT PressCancel() = 0;
};

}  // namespace platform
