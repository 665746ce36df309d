// IShellBrowser: the frame that hosts a shell view (a file manager window, or the item area of
// a common file dialog). A view finds the browser of its owner window with CWM_GETISHELLBROWSER
// (file_dialog.h) and asks it for the services it offers through IServiceProvider.
#pragma once

#include "platform/idlist.h"
#include "platform/shell_view.h"
#include "platform/window.h"

// {000214E2-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellBrowser{
    0x000214E2, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IStream;
struct TBBUTTON;
struct OLEMENUGROUPWIDTHS;
using HOLEMENU = HANDLE;

// The frame's menus, toolbars and status bar are not drawn here: a browser answers their
// methods as a frame without them does.
struct IShellBrowser : IOleWindow {
  static constexpr const IID& kIid = IID_IShellBrowser;

  virtual HRESULT InsertMenusSB(HMENU hmenuShared, OLEMENUGROUPWIDTHS* lpMenuWidths) = 0;
  virtual HRESULT SetMenuSB(HMENU hmenuShared, HOLEMENU holemenuRes, HWND hwndActiveObject) = 0;
  virtual HRESULT RemoveMenusSB(HMENU hmenuShared) = 0;
  virtual HRESULT SetStatusTextSB(LPCWSTR pszStatusText) = 0;
  virtual HRESULT EnableModelessSB(BOOL fEnable) = 0;
  virtual HRESULT TranslateAcceleratorSB(MSG* pmsg, WORD wID) = 0;
  // Shows the folder `pidl` (SBSP_ flags say relative or absolute) in place of the current one.
  virtual HRESULT BrowseObject(PCUIDLIST_RELATIVE pidl, UINT wFlags) = 0;
  virtual HRESULT GetViewStateStream(DWORD grfMode, IStream** ppStrm) = 0;
  virtual HRESULT GetControlWindow(UINT id, HWND* phwnd) = 0;
  virtual HRESULT SendControlMsg(UINT id, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                 LRESULT* pret) = 0;
  virtual HRESULT QueryActiveShellView(IShellView** ppshv) = 0;
  virtual HRESULT OnViewWindowActive(IShellView* pshv) = 0;
  virtual HRESULT SetToolbarItems(TBBUTTON* lpButtons, UINT nButtons, UINT uFlags) = 0;
};
