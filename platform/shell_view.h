// The default shell view: the view object a folder hands to the shell (SHCreateShellFolderView).
// It does what the system's folder view does for a namespace, without drawing anything:
//
//   CreateViewWindow  asks the folder's view callback for the view mode (SFVM_DEFVIEWMODE),
//                     creates the view's window (in the browser's, when there is one), gives
//                     a callback with IObjectWithSite the view as its site until
//                     DestroyViewWindow (the view's IServiceProvider asks the browser), reads the
//                     folder's details columns through IShellFolder2 (view_columns.h), tells the
//                     callback the window exists (SFVM_WINDOWCREATED), enumerates the folder
//                     through IShellFolder (folders and files), keeps each item's ID, in-folder
//                     display name and attributes and the text of each shown column (GetDetailsOf),
//                     and sorts them by the folder's CompareIDs on its default sort column;
//   Refresh           enumerates again;
//   SelectItem        keeps the selection, and which item's name is open for in-place editing
//                     (SVSI_EDIT), telling the callback of a changed selection
//                     (SFVM_SELECTIONCHANGED); GetItemObject answers the folder's objects for the
//                     background, the selection or all items.
//
// The folder's side reaches a view through its window with SHShellFolderView_Message: the
// selection (SFVM_GETSELECTEDOBJECTS), an item the folder has just made (SFVM_ADDOBJECT) and
// an item whose ID changed (SFVM_UPDATEOBJECT). The view keeps copies of its items' IDs, never
// pointers into anyone else's memory.
//
// The view answers IColumnManager (column_manager.h) for its columns. The folder's side sets
// the text the view shows while it holds no items through platform::IShellViewEmptyText; the
// host reads what the view holds, to render it, through platform::IShellViewContents and
// platform::IShellViewDetails. A view serves the thread that created it.
#pragma once

#include "platform/com.h"
#include "platform/idlist.h"
#include "platform/shell_folder.h"
#include "platform/shell_types.h"
#include "platform/types.h"
#include "platform/window.h"

// Pass through untouched: the view draws nothing and has no browser frame to talk to.
struct IShellBrowser;
struct RECT;
struct HPROPSHEETPAGE__;
using HPROPSHEETPAGE = HPROPSHEETPAGE__*;
using LPFNSVADDPROPSHEETPAGE = BOOL (*)(HPROPSHEETPAGE page, LPARAM lParam);

// How a view lays out its items.
enum FOLDERVIEWMODE : int {
  FVM_AUTO = -1,
  FVM_FIRST = 1,
  FVM_ICON = 1,
  FVM_SMALLICON = 2,
  FVM_LIST = 3,
  FVM_DETAILS = 4,
  FVM_THUMBNAIL = 5,
  FVM_TILE = 6,
  FVM_THUMBSTRIP = 7,
  FVM_CONTENT = 8,
  FVM_LAST = 8,
};

// What the host asks of a new view: the mode it would like (the folder's callback may answer
// another) and FOLDERFLAGS bits, which are kept and answered back.
struct FOLDERSETTINGS {
  UINT ViewMode;
  UINT fFlags;
};

// IShellView::UIActivate states.
inline constexpr UINT SVUIA_DEACTIVATE = 0;
inline constexpr UINT SVUIA_ACTIVATE_NOFOCUS = 1;
inline constexpr UINT SVUIA_ACTIVATE_FOCUS = 2;
inline constexpr UINT SVUIA_INPLACEACTIVATE = 3;

// IShellView::SelectItem flags.
using SVSIF = UINT;
inline constexpr SVSIF SVSI_DESELECT = 0x0;
inline constexpr SVSIF SVSI_SELECT = 0x1;
inline constexpr SVSIF SVSI_EDIT = 0x3;
inline constexpr SVSIF SVSI_DESELECTOTHERS = 0x4;
inline constexpr SVSIF SVSI_ENSUREVISIBLE = 0x8;
inline constexpr SVSIF SVSI_FOCUSED = 0x10;

// IShellView::GetItemObject: which items.
inline constexpr UINT SVGIO_BACKGROUND = 0x0;
inline constexpr UINT SVGIO_SELECTION = 0x1;
inline constexpr UINT SVGIO_ALLVIEW = 0x2;

// View callback messages this view sends.
// After SelectItem changed the selection, and when the window goes while items are selected.
inline constexpr UINT SFVM_SELECTIONCHANGED = 8;
inline constexpr UINT SFVM_WINDOWCREATED = 15;  // wParam: the view's window
inline constexpr UINT SFVM_DEFVIEWMODE = 27;    // lParam: FOLDERVIEWMODE* to fill; S_OK if set

// Messages a folder sends its view with SHShellFolderView_Message.
inline constexpr UINT SFVM_ADDOBJECT = 3;
inline constexpr UINT SFVM_UPDATEOBJECT = 7;
inline constexpr UINT SFVM_GETSELECTEDOBJECTS = 9;

// {00000114-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleWindow{
    0x00000114, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214E3-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellView{
    0x000214E3, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {88E39E80-3578-11CF-AE69-08002B2E1262}
inline constexpr IID IID_IShellView2{
    0x88E39E80, 0x3578, 0x11CF, {0xAE, 0x69, 0x08, 0x00, 0x2B, 0x2E, 0x12, 0x62}};
// {EC39FA88-F8AF-41C5-8421-38BED28F4673}
inline constexpr IID IID_IShellView3{
    0xEC39FA88, 0xF8AF, 0x41C5, {0x84, 0x21, 0x38, 0xBE, 0xD2, 0x8F, 0x46, 0x73}};
// {2047E320-F2A9-11CE-AE65-08002B2E1262}
inline constexpr IID IID_IShellFolderViewCB{
    0x2047E320, 0xF2A9, 0x11CE, {0xAE, 0x65, 0x08, 0x00, 0x2B, 0x2E, 0x12, 0x62}};

struct IOleWindow : IUnknown {
  static constexpr const IID& kIid = IID_IOleWindow;

  // The view's window; E_FAIL (and null) before CreateViewWindow or after DestroyViewWindow.
  virtual HRESULT GetWindow(HWND* phwnd) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;
};

struct IShellView : IOleWindow {
  static constexpr const IID& kIid = IID_IShellView;

  virtual HRESULT TranslateAccelerator(MSG* pmsg) = 0;
  virtual HRESULT EnableModeless(BOOL fEnable) = 0;
  virtual HRESULT UIActivate(UINT uState) = 0;
  virtual HRESULT Refresh() = 0;
  // The browser may be null; prcView is not read. The folder's enumeration failing fails the
  // call, and the view then has no window.
  virtual HRESULT CreateViewWindow(IShellView* psvPrevious, const FOLDERSETTINGS* pfs,
                                   IShellBrowser* psb, RECT* prcView, HWND* phWnd) = 0;
  virtual HRESULT DestroyViewWindow() = 0;
  virtual HRESULT GetCurrentInfo(FOLDERSETTINGS* pfs) = 0;
  virtual HRESULT AddPropertySheetPages(DWORD dwReserved, LPFNSVADDPROPSHEETPAGE pfn,
                                        LPARAM lparam) = 0;
  virtual HRESULT SaveViewState() = 0;
  // Selects or deselects the item (SVSI_SELECT set or not); SVSI_EDIT also opens its name for
  // editing, which closes when another item's opens or the item is deselected.
  // SVSI_DESELECTOTHERS first deselects every item. E_INVALIDARG for an ID the view does not
  // hold.
  virtual HRESULT SelectItem(PCUITEMID_CHILD pidlItem, SVSIF uFlags) = 0;
  virtual HRESULT GetItemObject(UINT uItem, REFIID riid, void** ppv) = 0;
};

// The folder's hook into its view: the view sends it SFVM_ messages; an answer of E_NOTIMPL
// means the folder leaves the message to the view.
struct IShellFolderViewCB : IUnknown {
  static constexpr const IID& kIid = IID_IShellFolderViewCB;

  virtual HRESULT MessageSFVCB(UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
};

struct SFV_CREATE {
  UINT cbSize;                 // sizeof(SFV_CREATE)
  IShellFolder* pshf;          // the folder shown; required
  IShellView* psvOuter;        // an outer view wrapping this one; not supported, must be null
  IShellFolderViewCB* psfvcb;  // the folder's view callback; may be null
};

// Sends a message to the default view whose window is hwndMain, on that view's thread:
//
//   SFVM_GETSELECTEDOBJECTS  lParam: PCUITEMID_CHILD** that receives an array of copies of the
//                            selected items' IDs (null for none); answers how many. The caller
//                            frees each ID with ILFree and the array with LocalFree.
//   SFVM_ADDOBJECT           lParam: a child ID (PITEMID_CHILD) the folder now lists; the view
//                            asks the folder for its name and attributes and keeps it in
//                            sorted place. Answers its index, and then owns the ID; an ID the
//                            view already holds is not added twice (its index is answered and
//                            the caller's ID freed). -1, the ID still the caller's, on failure.
//   SFVM_UPDATEOBJECT        lParam: PITEMID_CHILD[2], an item's old ID and its new one; the
//                            item takes the new ID, name and attributes, and keeps its
//                            selection. Answers its index and then owns the new ID; -1, the ID
//                            still the caller's, for an old ID the view does not hold.
//
// -1 for a window that is no default view, or another message.
LRESULT SHShellFolderView_Message(HWND hwndMain, UINT uMsg, LPARAM lParam);

// Creates the default view of pcsfv->pshf, holding references to the folder and the callback.
// *ppsv is cleared on entry. E_INVALIDARG for a null or wrongly sized record, a missing folder
// or an outer view; E_OUTOFMEMORY.
HRESULT SHCreateShellFolderView(const SFV_CREATE* pcsfv, IShellView** ppsv);

namespace platform {

// {9726218E-E15E-4C1A-9C42-6E8816BD8777}
inline constexpr IID IID_IShellViewEmptyText{
    0x9726218E, 0xE15E, 0x4C1A, {0x9C, 0x42, 0x6E, 0x88, 0x16, 0xBD, 0x87, 0x77}};
// {F5DEE8DD-D7EC-4114-A183-0E99A1F293B6}
inline constexpr IID IID_IShellViewContents{
    0xF5DEE8DD, 0xD7EC, 0x4114, {0xA1, 0x83, 0x0E, 0x99, 0xA1, 0xF2, 0x93, 0xB6}};

// The folder's side of the empty view: the framework queries the view object it created for
// this interface and sets the text (a folder's failure message, or its "this folder is empty"
// text). It may be set before or after the view window exists; the last text set holds.
struct IShellViewEmptyText : IUnknown {
  static constexpr const IID& kIid = IID_IShellViewEmptyText;

  // The view keeps a copy; null clears the text. E_OUTOFMEMORY.
  virtual HRESULT SetEmptyText(LPCWSTR text) = 0;
};

// {E2768BC0-C3CE-4975-A4F8-3E4E15294D08}
inline constexpr IID IID_IShellViewDetails{
    0xE2768BC0, 0xC3CE, 0x4975, {0xA4, 0xF8, 0x3E, 0x4E, 0x15, 0x29, 0x4D, 0x08}};

// The host's side of the details columns, which IColumnManager names by key: how a column is
// drawn, what each item shows in it, and the order a click on its header gives.
struct IShellViewDetails : IUnknown {
  static constexpr const IID& kIid = IID_IShellViewDetails;

  // Column `key`'s alignment (LVCFMT_) and SHCOLSTATE bits. E_INVALIDARG for a column the
  // view does not have.
  virtual HRESULT GetColumnFormat(REFPROPERTYKEY key, int* format, SHCOLSTATEF* state) = 0;
  // The text item `index` (in display order) shows in column `key`, as the folder's
  // GetDetailsOf gives it (an empty text where it gives none), from CoTaskMemAlloc.
  // E_INVALIDARG past the last item or for a column the view does not have.
  virtual HRESULT GetItemText(UINT index, REFPROPERTYKEY key, LPWSTR* text) = 0;
  // Orders the items by column `key` with the folder's CompareIDs, as a click on its header
  // does; `descending` reverses the order. Items the folder ranks equal keep their order.
  virtual HRESULT SortByColumn(REFPROPERTYKEY key, BOOL descending) = 0;
};

// The host's side: what the view holds after its last enumeration, in display order. Strings
// and ID lists handed out come from CoTaskMemAlloc and belong to the caller.
struct IShellViewContents : IUnknown {
  static constexpr const IID& kIid = IID_IShellViewContents;

  // The view mode in force (FOLDERVIEWMODE).
  virtual HRESULT GetViewMode(int* mode) = 0;
  // The text set through IShellViewEmptyText; an empty string when none was.
  virtual HRESULT GetEmptyText(LPWSTR* text) = 0;
  virtual HRESULT GetItemCount(UINT* count) = 0;
  // Item `index`: a copy of its child ID, its in-folder display name and its attributes; each
  // out-parameter may be null when not wanted. E_INVALIDARG past the last item.
  virtual HRESULT GetItem(UINT index, PITEMID_CHILD* id, LPWSTR* name, SFGAOF* attributes) = 0;
  // Whether the item is selected (SelectItem).
  virtual HRESULT IsItemSelected(UINT index, BOOL* selected) = 0;
  // The index of the item whose name is open for editing (SVSI_EDIT); S_FALSE for none.
  virtual HRESULT GetEditedItem(UINT* index) = 0;
};

// The view whose window is `view_window`, referenced for the caller: what a namespace's
// framework reaches through the shell browser holding the view. E_INVALIDARG (null) for a
// window that is no default view.
HRESULT ShellViewOfWindow(HWND view_window, IShellView** view);

}  // namespace platform
