// CNSEFolder: an item that holds other items. The host hands the namespace root its place
// in the shell (InitializeRoot); every other folder and item hangs below it through parent
// links, and the framework turns item IDs back into items through DeserializeChild.
#pragma once

#include <memory>
#include <span>

#include "framework/common_dialog.h"
#include "framework/nse_item.h"
#include "platform/guid.h"
#include "platform/shell_view.h"

// The view modes a folder may ask the shell for.
using ViewStyle = FOLDERVIEWMODE;
// The framework's name for the shell's view callback interface.
using IShellFolderViewCB_EZNSE = IShellFolderViewCB;

class CNSEFolder : public CNSEItem {
  DECLARE_DYNAMIC(CNSEFolder)

 public:
  CNSEFolder() = default;

  // Marks this folder as a namespace root whose absolute ID list is `absolute` (copied), as
  // the host gives it. E_INVALIDARG for null, E_OUTOFMEMORY when the copy fails; the folder
  // is then left as it was.
  HRESULT InitializeRoot(PCIDLIST_ABSOLUTE absolute);
  bool IsRoot() const { return root_id_list_ != nullptr; }
  // The stored list, owned by the folder; null unless IsRoot().
  PCIDLIST_ABSOLUTE RootIDList() const { return root_id_list_.get(); }

  // What hosts this folder's views: the kind its most recent shell view was given when made,
  // else the first such kind up through its parents; kNotACommonDialog when none has one.
  DialogKind GetDialogKind() const;

  // The text the folder's view shows while it has no items; empty until set.
  void SetViewEmptyText(CString text) { view_empty_text_ = std::move(text); }
  const CString& GetViewEmptyText() const { return view_empty_text_; }

  // Reads one of the framework's item IDs back: the ID at the start of `id` (whose bytes are
  // all readable), checked by cb and signature, its payload handed to DeserializeChild in a
  // loading archive. The child comes with this folder as its parent. Null for a foreign or
  // damaged ID: the archive's and OLE exceptions are caught here; a failed allocation raises
  // std::bad_alloc or CMemoryException, so that it is reported as such.
  std::unique_ptr<CNSEItem> ChildFromItemID(std::span<const BYTE> id);

  // Folder operations, in slot order. The defaults are the framework's answers for a folder
  // that does not override them.
  //
  // A drag entering or moving over the folder: sets args.Effect to what a drop would do. The
  // default refuses (DROPEFFECT_NONE).
  virtual void DragEnter(CNSEDragEventArgs& args);
  virtual void DragOver(CNSEDragEventArgs& args);
  // A drop or a paste: carries it out; args.Effect is what OLE reports to the source. Nothing
  // by default.
  virtual void DragDrop(CNSEDragEventArgs& args);
  virtual void OnSelectionChanged();  // nothing
  // Adds the formats of the folder's own to a new data object of its items; nothing by default.
  virtual void InitDataObject(CInitDataObjectEventArgs& args);
  // The named child, a new object carrying one reference for the framework; null by default.
  virtual CNSEItem* GetChildFromDisplayName(CGetChildFromDisplayNameEventArgs& args);
  // A data object of this folder's items was dropped or pasted elsewhere (args.DataObject);
  // nothing by default.
  virtual void OnExternalDrop(CNSEDragEventArgs& args);
  virtual void OnViewInitialized();  // nothing
  // The callback the folder's views consult, with one reference for the caller; null for
  // none. By default the framework's own (CreateDefaultViewCallback); null when it cannot be
  // made.
  virtual IShellFolderViewCB_EZNSE* GetShellFolderViewCB();
  // Fills args.Children; FALSE fails the enumeration. No children by default.
  virtual BOOL GetChildren(CGetChildrenEventArgs& args);
  // Reads a child's payload from a loading archive: a new object carrying one reference for
  // the framework, or null for a payload that is not one of this folder's children. May raise
  // the archive's exceptions. Null by default.
  virtual CNSEItem* DeserializeChild(CArchive& ar);
  // Fills `column` for the column at `index` of the folder's details view; FALSE when there
  // is none, which there is not by default.
  virtual BOOL GetColumn(CShellColumn& column, int index);
  // The framework's default entry for args.Items, appended and made the menu's default:
  // "explore" (verb "Explore") when the first item is a folder, else "open" (verb "open"), each
  // with its caption as help text; nothing for the background. Overrides that fill the menu
  // themselves call it last.
  virtual void GetMenuItemsDefault(CGetMenuitemsEventArgs& args);
  // Fills args.Menu for args.Items (none: the background); nothing by default.
  virtual void GetMenuItems(CGetMenuitemsEventArgs& args);
  // Carry out a chosen entry, Delete and Rename; FALSE (not done) by default.
  virtual BOOL OnExecuteMenuItem(CExecuteMenuitemsEventArgs& args);
  virtual BOOL OnDelete(CExecuteMenuitemsEventArgs& args);
  virtual BOOL OnRename(CExecuteMenuitemsEventArgs& args);
  virtual void GetCLSID(GUID* clsid);  // GUID_NULL by default
  virtual void OnCommonDialogOKButtonClicked(CCommonDialogOKButtonClickedEventArgs& args);
  virtual void GetExtensionTargetInfo(CExtensionTargetInfo& info);  // leaves `info`
  // The mode the shell's view opens in; FVM_AUTO (the shell's choice) by default.
  virtual ViewStyle GetDefaultViewStyle();
  // The object CreateViewObject hands the shell for `riid`, with one reference for the
  // caller; null when there is none. By default the platform's default view of this folder
  // (SHCreateShellFolderView) with GetShellFolderViewCB() as its callback and
  // GetViewEmptyText() as its empty text, queried for riid: null when the view cannot be made
  // or does not offer riid. A shell view (IShellView) is classified by its host (common_dialog.h),
  // and a common file dialog's OK button watched for the folder. Overrides must not raise
  // exceptions either, but for std::bad_alloc when memory runs out, which the shell is told as
  // E_OUTOFMEMORY rather than as an interface the folder lacks.
  virtual void* GetViewObject(HWND owner, REFIID riid);
  // GetCLSID's answer; E_POINTER for null.
  virtual HRESULT GetClassID(GUID* clsid);

  // The folder's view, once the shell has opened one (the framework's view callback tells it
  // the view's window): referenced for the caller, or null while there is none.
  ComPtr<IShellView> GetShellView() const;
  HWND GetViewWindow() const { return view_window_; }
  void SetViewWindow(HWND window) { view_window_ = window; }

  // Adds `child`, a new item, to this folder: it takes the folder as its parent, the shell
  // hears of it (SHCNE_MKDIR for a folder, else SHCNE_CREATE, delivered before this returns)
  // and the folder's view shows it (SFVM_ADDOBJECT).
  void InsertItem(CNSEItem& child);
  // `child`, which the view showed as `old_id`, has been renamed: the view takes its new ID
  // (SFVM_UPDATEOBJECT) and selects it. Nothing without a view.
  void RenameItem(PCUITEMID_CHILD old_id, CNSEItem& child);

 protected:
  ~CNSEFolder() override = default;

 private:
  // GetViewObject's default; *ppv is set only on success.
  HRESULT CreateDefaultView(REFIID riid, void** ppv);

  std::unique_ptr<ITEMIDLIST> root_id_list_;
  CString view_empty_text_;
  DialogKind view_dialog_kind_ = kDialogNotYetKnown;
  HWND view_window_ = nullptr;  // a handle: the view may go without telling the folder
};

template <>
struct std::default_delete<CNSEFolder> : ReleaseReference<CNSEFolder> {};
