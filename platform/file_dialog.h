// The common file dialogs: IFileOpenDialog and IFileSaveDialog, the events they tell a sink
// (IFileDialogEvents), and ICommDlgBrowser, by which a view learns that a common dialog hosts
// it. The dialog objects are made with CoCreateInstance(CLSID_FileOpenDialog or
// CLSID_FileSaveDialog); the host drives them as a user would through
// platform::IFileDialogControls (file_dialog_controls.h).
#pragma once

#include "platform/com.h"
#include "platform/shell_item.h"
#include "platform/shell_view.h"
#include "platform/window.h"

// {DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}
inline constexpr CLSID CLSID_FileOpenDialog{
    0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
// {C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}
inline constexpr CLSID CLSID_FileSaveDialog{
    0xC0B4E2F3, 0xBA21, 0x4773, {0x8D, 0xBA, 0x33, 0x5E, 0xC9, 0x46, 0xEB, 0x8B}};
// {B4DB1657-70D7-485E-8E3E-6FCB5A5C1802}
inline constexpr IID IID_IModalWindow{
    0xB4DB1657, 0x70D7, 0x485E, {0x8E, 0x3E, 0x6F, 0xCB, 0x5A, 0x5C, 0x18, 0x02}};
// {42F85136-DB7E-439C-85F1-E4075D135FC8}
inline constexpr IID IID_IFileDialog{
    0x42F85136, 0xDB7E, 0x439C, {0x85, 0xF1, 0xE4, 0x07, 0x5D, 0x13, 0x5F, 0xC8}};
// {D57C7288-D4AD-4768-BE02-9D969532D960}
inline constexpr IID IID_IFileOpenDialog{
    0xD57C7288, 0xD4AD, 0x4768, {0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32, 0xD9, 0x60}};
// {84BCCD23-5FDE-4CDB-AEA4-AF64B83D78AB}
inline constexpr IID IID_IFileSaveDialog{
    0x84BCCD23, 0x5FDE, 0x4CDB, {0xAE, 0xA4, 0xAF, 0x64, 0xB8, 0x3D, 0x78, 0xAB}};
// {973510DB-7D7F-452B-8975-74A85828D354}
inline constexpr IID IID_IFileDialogEvents{
    0x973510DB, 0x7D7F, 0x452B, {0x89, 0x75, 0x74, 0xA8, 0x58, 0x28, 0xD3, 0x54}};
// {000214F1-0000-0000-C000-000000000046}
inline constexpr IID IID_ICommDlgBrowser{
    0x000214F1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The window message a view sends its owner window to find the browser hosting it; the answer
// is the browser's IShellBrowser, not referenced, or 0.
inline constexpr UINT CWM_GETISHELLBROWSER = WM_USER + 7;

// Controls of a common file dialog window, as GetDlgItem finds them.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int cmb13 = 0x047C;  // the file-name box
inline constexpr UINT WM_COMMAND = 0x0111;

// FILEOPENDIALOGOPTIONS
inline constexpr DWORD FOS_OVERWRITEPROMPT = 0x2;
inline constexpr DWORD FOS_NOCHANGEDIR = 0x8;
inline constexpr DWORD FOS_PICKFOLDERS = 0x20;
inline constexpr DWORD FOS_FORCEFILESYSTEM = 0x40;
inline constexpr DWORD FOS_ALLOWMULTISELECT = 0x200;
inline constexpr DWORD FOS_PATHMUSTEXIST = 0x800;
inline constexpr DWORD FOS_FILEMUSTEXIST = 0x1000;

// What OnShareViolation and OnOverwrite answer.
enum FDE_SHAREVIOLATION_RESPONSE : int { FDESVR_DEFAULT = 0, FDESVR_ACCEPT = 1, FDESVR_REFUSE = 2 };
enum FDE_OVERWRITE_RESPONSE : int { FDEOR_DEFAULT = 0, FDEOR_ACCEPT = 1, FDEOR_REFUSE = 2 };

enum FDAP : int { FDAP_BOTTOM = 0, FDAP_TOP = 1 };

struct COMDLG_FILTERSPEC {
  LPCWSTR pszName;
  LPCWSTR pszSpec;
};

struct IFileDialog;
struct IShellItemFilter;
struct IPropertyDescriptionList;

struct IFileDialogEvents : IUnknown {
  static constexpr const IID& kIid = IID_IFileDialogEvents;

  // OK was pressed: S_OK lets the dialog close, S_FALSE (or a failure) keeps it open.
  virtual HRESULT OnFileOk(IFileDialog* pfd) = 0;
  virtual HRESULT OnFolderChanging(IFileDialog* pfd, IShellItem* psiFolder) = 0;
  virtual HRESULT OnFolderChange(IFileDialog* pfd) = 0;
  virtual HRESULT OnSelectionChange(IFileDialog* pfd) = 0;
  virtual HRESULT OnShareViolation(IFileDialog* pfd, IShellItem* psi,
                                   FDE_SHAREVIOLATION_RESPONSE* pResponse) = 0;
  virtual HRESULT OnTypeChange(IFileDialog* pfd) = 0;
  virtual HRESULT OnOverwrite(IFileDialog* pfd, IShellItem* psi,
                              FDE_OVERWRITE_RESPONSE* pResponse) = 0;
};

struct IModalWindow : IUnknown {
  static constexpr const IID& kIid = IID_IModalWindow;

  // Runs the dialog until it closes: S_OK when a result was accepted,
  // HRESULT_FROM_WIN32(ERROR_CANCELLED) when it was cancelled.
  virtual HRESULT Show(HWND hwndOwner) = 0;
};

struct IFileDialog : IModalWindow {
  static constexpr const IID& kIid = IID_IFileDialog;

  virtual HRESULT SetFileTypes(UINT cFileTypes, const COMDLG_FILTERSPEC* rgFilterSpec) = 0;
  virtual HRESULT SetFileTypeIndex(UINT iFileType) = 0;
  virtual HRESULT GetFileTypeIndex(UINT* piFileType) = 0;
  // Adds a sink for the dialog's events (referenced until Unadvise); the cookie is non-zero.
  virtual HRESULT Advise(IFileDialogEvents* pfde, DWORD* pdwCookie) = 0;
  virtual HRESULT Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT SetOptions(DWORD fos) = 0;
  virtual HRESULT GetOptions(DWORD* pfos) = 0;
  virtual HRESULT SetDefaultFolder(IShellItem* psi) = 0;
  virtual HRESULT SetFolder(IShellItem* psi) = 0;
  virtual HRESULT GetFolder(IShellItem** ppsi) = 0;
  virtual HRESULT GetCurrentSelection(IShellItem** ppsi) = 0;
  virtual HRESULT SetFileName(LPCWSTR pszName) = 0;
  virtual HRESULT GetFileName(LPWSTR* pszName) = 0;
  virtual HRESULT SetTitle(LPCWSTR pszTitle) = 0;
  virtual HRESULT SetOkButtonLabel(LPCWSTR pszText) = 0;
  virtual HRESULT SetFileNameLabel(LPCWSTR pszLabel) = 0;
  // The one item chosen; E_UNEXPECTED before one was accepted.
  virtual HRESULT GetResult(IShellItem** ppsi) = 0;
  virtual HRESULT AddPlace(IShellItem* psi, FDAP fdap) = 0;
  virtual HRESULT SetDefaultExtension(LPCWSTR pszDefaultExtension) = 0;
  virtual HRESULT Close(HRESULT hr) = 0;
  virtual HRESULT SetClientGuid(REFGUID guid) = 0;
  virtual HRESULT ClearClientData() = 0;
  virtual HRESULT SetFilter(IShellItemFilter* pFilter) = 0;
};

struct IFileOpenDialog : IFileDialog {
  static constexpr const IID& kIid = IID_IFileOpenDialog;

  // Every item chosen; E_UNEXPECTED before they were accepted.
  virtual HRESULT GetResults(IShellItemArray** ppenum) = 0;
  virtual HRESULT GetSelectedItems(IShellItemArray** ppsai) = 0;
};

struct IFileSaveDialog : IFileDialog {
  static constexpr const IID& kIid = IID_IFileSaveDialog;

  virtual HRESULT SetSaveAsItem(IShellItem* psi) = 0;
  virtual HRESULT SetProperties(IUnknown* pStore) = 0;
  virtual HRESULT SetCollectedProperties(IPropertyDescriptionList* pList,
                                         BOOL fAppendDefault) = 0;
  virtual HRESULT GetProperties(IUnknown** ppStore) = 0;
  virtual HRESULT ApplyProperties(IShellItem* psi, IUnknown* pStore, HWND hwnd,
                                  IUnknown* pSink) = 0;
};

struct ICommDlgBrowser : IUnknown {
  static constexpr const IID& kIid = IID_ICommDlgBrowser;

  // The user opened an item of the view (double click, Enter).
  virtual HRESULT OnDefaultCommand(IShellView* ppshv) = 0;
  virtual HRESULT OnStateChange(IShellView* ppshv, ULONG uChange) = 0;
  // S_OK to show the item in the view, S_FALSE to leave it out.
  virtual HRESULT IncludeObject(IShellView* ppshv, PCUITEMID_CHILD pidl) = 0;
};
