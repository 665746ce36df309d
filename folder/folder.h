// COrvikTarnEZMFCFolder: the system's folder, the namespace root and every folder below it.
//
// The framework turns the shell's calls into the virtual operations below; every answer comes
// from the data-source service (server/forwarding.h). No operation lets an exception or a
// service failure reach the framework: a failed enumeration is remembered for two seconds as
// the folder's current failure (keyed by process and upper-cased path) and shown as its view's
// empty text.
//
// The framework does not call one folder object from several threads at once; the
// process-wide state (failure memory, localized strings, picker gate, window map, word lists)
// has its own locks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file/file.h"
#include "folder/folder_value_map.h"
#include "framework/nse_folder.h"
#include "items/item_data.h"
#include "notify/change_notify_app.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "server/invoke_result.h"
#include "server/iserver.h"

// Identifies a folder in the failure memory: the process and the folder's path, upper-cased.
// Ordered by process, then by the path's UTF-16 code units.
struct HResultMapKey {
  DWORD ProcessId;
  std::u16string Path;

  friend auto operator<=>(const HResultMapKey&, const HResultMapKey&) = default;
};

namespace RuvuvOdorazazavOD {

namespace testing {
struct FolderInternals;
}  // namespace testing

class TARN_EXPORT COrvikTarnEZMFCFolder : public CNSEFolder {
  DECLARE_DYNCREATE(COrvikTarnEZMFCFolder)

 public:
  // The root: a copy of RootItemData(), no file-system override. While the service has not
  // given the localized strings, asks it for them (failures are ignored).
  COrvikTarnEZMFCFolder();
  // A copy of `item`; the host test decides whether the folder is a file-system folder.
  explicit COrvikTarnEZMFCFolder(const ITEMDATA& item);
  // A copy of `item`; `file_system` decides whether the folder is a file-system folder.
  COrvikTarnEZMFCFolder(const ITEMDATA& item, bool file_system);

  // The namespace GUID: the class id of the root and the data-source id of every service
  // call. Set during static initialisation from GetNamespaceGUID(); replaced by SetCLSID.
  static GUID guid;
  // The GUID this module's file name spells (its name less the extension, in braces);
  // GUID_NULL when the name cannot be read or does not parse.
  static GUID GetNamespaceGUID();
  static GUID GetClassID() { return guid; }
  static void SetCLSID(const GUID& clsid) { guid = clsid; }

  // The root's record. Its Name, "<COrvikTarnEZMFCFolder>", also marks an item as the root.
  static const ITEMDATA& RootItemData();
  static bool IsRootItemData(const ITEMDATA& item);

  // The service's texts: kNameColumnTitle is the name column's title, kEmptyViewText the
  // empty view's text. Empty until the service has given them, and for other ids.
  // Thread-safe.
  enum LocalizedString : int { kNameColumnTitle = 0, kEmptyViewText = 1 };
  static CString GetLocalizedString(int string_id);

  // The data-source id that every service call about `item` carries: its parent folder's
  // GetCLSID, or for a folder without a parent its own. E_POINTER, `id` untouched, for an item
  // without a parent that is not a folder.
  static HRESULT GetDataSourceId(const CNSEItem& item, GUID& id);
  // `item`'s parent when that is one of these folders, referenced for the caller; else null.
  static std::unique_ptr<COrvikTarnEZMFCFolder> GetParentFolder(const CNSEItem& item);

  const ITEMDATA& GetItemData() const { return item_data_; }

  // The folder's file-system path below the workspace (see GetPath(path, child)); empty when
  // it cannot be determined. Cached once known.
  void GetPath(CString& path) const;
  // PathCombineW into a MAX_PATH buffer: "." and ".." resolved, empty when the result does not
  // fit or either input is unusable.
  static CString PathCombineNSE(LPCWSTR dir, LPCWSTR file);
  // The data source's local directory, asked of the service at every call (with the root's
  // absolute ID list); empty on any failure.
  CString GetWorkspaceLocation() const;

  // Item operations.
  void Serialize(CArchive& ar) override;  // the item payload with the folder kind
  // Attributes & 0x37, SFGAO_HASSUBFOLDER | SFGAO_FOLDER | SFGAO_FILESYSANCESTOR |
  // SFGAO_DROPTARGET | SFGAO_STORAGE, SFGAO_FILESYSTEM when it is a file-system folder, and
  // SFGAO_NONENUMERATED when deleted. `requested` is not consulted.
  NSEItemAttributes GetAttributes(NSEItemAttributes requested) override;
  void GetDisplayName(CString& name) override;  // Name
  // Name for editing; the full path for parsing out of folder; else GetDisplayName.
  void GetDisplayNameEx(CString& name, DisplayNameFlags flags) override;
  // Not deleted, named, a folder, and either carries both ids or is the root.
  BOOL IsValid() override;
  // The service's tool tip when it has one; else `tip` is left as it was.
  void GetInfoTip(CString& tip) override;
  // Renaming in place, as a file renames (COrvikTarnEZMFCFile::ChangeName).
  BOOL OnChangeName(CChangeNameEventArgs& args) override;
  // Thumbnails and icons as the file's (thumbnails/thumbnails.h), except that the root has no
  // thumbnail.
  CachingPolicy GetThumbnailCachingPolicy() override;
  HBITMAP GetThumbnail(CGetThumbnailEventArgs& args) override;
  CTime GetThumbnailDateTimeStamp() override;
  void GetIconFileAndIndex(CGetIconFileAndIndexEventArgs& args) override;
  void GetIcons(CGetIconsEventArgs& args) override;

  // The item's descriptor as the service gives it (COrvikTarnEZMFCFile::GetFileDescriptor).
  BOOL GetFileDescriptor(FILEDESCRIPTORW* descriptor) override;

  // Folder operations.
  // A drag entering or moving over this folder: the service's effect for it (the paths and
  // the private string of the dragged object, the keys, the point and the window), 0 when the
  // call fails. A successful answer is remembered as the folder's drag effect.
  void DragEnter(CNSEDragEventArgs& args) override;
  void DragOver(CNSEDragEventArgs& args) override;
  // A drop or a paste, sent to the service when the folder's drag effect and the event's are
  // both set and the object carries paths or the private string. args.Effect stays.
  void DragDrop(CNSEDragEventArgs& args) override;
  // The service's formats for the items of args.Folder (which must be one of these folders):
  // the paths (CF_HDROP), the private string and the offer of file contents. Nothing in an
  // application's dialog, or when the call fails.
  void InitDataObject(CInitDataObjectEventArgs& args) override;
  // Tells the service that its data object was dropped or pasted elsewhere, with whether the
  // target completed a move (a performed effect of DROPEFFECT_MOVE, confirmed by "Paste
  // Succeeded" for an object of the cut and copy commands), so that it deletes the sources.
  void OnExternalDrop(CNSEDragEventArgs& args) override;
  // The child the service finds for args.DisplayName, reported to the service with its ID
  // list; a new object with one reference for the framework, or null on any failure.
  CNSEItem* GetChildFromDisplayName(CGetChildFromDisplayNameEventArgs& args) override;
  // The service's children of this folder, non-enumerated records left out. FALSE (no
  // children) only in the file-picker host, where the namespace shows nothing; every other
  // failure answers TRUE with no children and, for service failures, becomes the current failure.
  BOOL GetChildren(CGetChildrenEventArgs& args) override;
  // A new folder or file from a payload of this extension; null for a foreign format GUID,
  // another version or another kind. May raise the archive's exceptions.
  CNSEItem* DeserializeChild(CArchive& ar) override;
  // The service's context menu for args.Items (none: the background) in place of what the
  // menu held, with its context kept for the menu's commands; nothing asked for flags that are
  // CMF_EXTENDEDVERBS alone. A failed call leaves the menu and the context as they were.
  void GetMenuItems(CGetMenuitemsEventArgs& args) override;
  // GetMenuItems, then the framework's default entry.
  void GetMenuItemsDefault(CGetMenuitemsEventArgs& args) override;
  // An entry of this folder's menu goes to the service with the menu's context; the shell's
  // new-folder command (verb "NewFolder") as "Platform.NewFolder" with none, and the folder
  // it creates is shown selected with its name open for editing. FALSE for any other entry,
  // a failed call, a failure status, or a new-folder answer that is not one folder.
  BOOL OnExecuteMenuItem(CExecuteMenuitemsEventArgs& args) override;
  // The service's "DELETE" command for args.Items: TRUE when the call went through.
  BOOL OnDelete(CExecuteMenuitemsEventArgs& args) override;
  // The service's "RENAME" command for args.Items: TRUE when the service handled it.
  BOOL OnRename(CExecuteMenuitemsEventArgs& args) override;
  void GetCLSID(GUID* clsid) override;       // guid
  ViewStyle GetDefaultViewStyle() override;  // FVM_DETAILS, in every host
  // Keeps the files now selected in the folder's view (referenced), in the view's order.
  void OnSelectionChanged() override;
  // In an Open dialog (kind kOpenDialog or kUnclassifiedDialog), tells the service the file
  // about to be opened: the file-name box's text, else the selected files' names quoted side
  // by side (a name holding a quotation mark left out). Nothing without a name; the answer is
  // not used.
  void OnCommonDialogOKButtonClicked(CCommonDialogOKButtonClickedEventArgs& args) override;
  // TRUE when the folder's views are in an Open dialog or a dialog of neither word list.
  BOOL InAppOpen();
  // The framework's callback wrapped in a CFolderViewCB, which subscribes to a hosting file
  // dialog; the framework's own when the wrapper cannot be made; null when neither can.
  IShellFolderViewCB_EZNSE* GetShellFolderViewCB() override;
  // The object the shell opens this folder in: null in the file-picker host, and while the
  // host test fails, without asking the service. Otherwise the framework's view object for
  // `riid`, whose empty text is the current failure's message or else the service's
  // empty-view text; one reference for the caller, null on any failure. A shell view
  // (IShellView, IShellView2, IShellView3) of a folder with an absolute ID list also gets the
  // folder's change watcher, replacing the previous view's, and records `owner` as the window
  // that shows the folder's path (expired entries go first).
  void* GetViewObject(HWND owner, REFIID riid) override;
  HRESULT GetClassID(GUID* clsid) override;  // guid; E_POINTER for null
  // Hands the visible columns of the shell view made last (GetShellView) to the column value
  // cache, so that the next enumeration prefetches their values; once per view.
  void OnViewInitialized() override;

  // Columns (folder_columns.cc). Index 0 is the name column, answered without the service;
  // index i >= 1 is element i of the column list, which the service gives once per process
  // and the extension completes with NamespaceCLSID (and, outside the file manager and the
  // shell emulator, ThumbnailCacheId), both hidden. Thread-safe.
  //
  // FALSE for a negative index, one past the list, a record whose format or data type is out
  // of range, or while the service gives no list (its failure is the folder's current one).
  BOOL GetColumn(CShellColumn& column, int index) override;
  // Up to 8 indices of the columns each view shows, in index order.
  int GetContentViewColumnIndices(UINT* indices) override;
  int GetPreviewDetailsColumnIndices(UINT* indices) override;
  int GetTileViewColumnIndices(UINT* indices) override;
  // This folder's value in its parent folder (GetItemColumnValueEx).
  BOOL GetColumnValueEx(VARIANT* value, CShellColumn& column) override;
  int CompareTo(CNSEItem* other, CShellColumn& column) override;  // CompareItems

  // What a file and a folder answer alike. The value of `item` in `column` from its parent
  // folder's GetCachedColumnValueEx: display text as a VT_BSTR when *value arrives as one, the
  // typed value otherwise; FALSE without a value or a parent folder.
  static BOOL GetItemColumnValueEx(CNSEItem& item, VARIANT* value, CShellColumn& column);
  // The order of `item` and `other` under `column`: the parent folder's CompareChildren, or
  // the service's order for an item without one; -1 for a null `other`.
  static int CompareItems(CNSEItem& item, CNSEItem* other, CShellColumn& column);
  // `list` of the item's parent folder; 0 without one.
  static int GetParentColumnIndices(CNSEItem& item, UINT* indices,
                                    int (COrvikTarnEZMFCFolder::*list)(UINT*));

  // The value of child `item` in `column`: its name for the name column, else what this
  // folder's value map holds for it, else the property value (property_values.h), then kept.
  // A folder item has no thumbnail cache id.
  BOOL GetCachedColumnValueEx(CNSEItem& item, VARIANT& value, CShellColumn& column);
  // Negative, zero or positive as child `a` orders before, with or after child `b` under
  // `column`: folders before files, an item without a value after those with one, names in
  // the shell's logical order, other values by VarCmp, and where values have no order of
  // their own (VARCMP_NULL) the service's order (0 when it cannot say).
  int CompareChildren(CNSEItem& a, CNSEItem& b, CShellColumn& column);

  // A new folder from the record part of a payload whose header has been read, with one
  // reference for the caller. May raise the archive's exceptions.
  static COrvikTarnEZMFCFolder* Deserialize(CArchive& ar);

 protected:
  ~COrvikTarnEZMFCFolder() override;

 private:
  friend struct testing::FolderInternals;

  // Asking the framework for this folder's ID list or class id changes nothing we keep, but
  // its operations are not const.
  COrvikTarnEZMFCFolder& Self() const { return const_cast<COrvikTarnEZMFCFolder&>(*this); }

  // The path, with `child` (a single name; may be empty) below it. A known path is combined
  // with the child by PathCombineNSE; otherwise the path is built from the names up to the
  // root and the workspace location, and cached when `child` is empty. Empty for a child that
  // is not COrvikTarnEZMFCFile::IsPlainPathSegment.
  TARN_HIDDEN void GetPath(CString& path, const CString& child) const;

  // DragEnter (`over` false) and DragOver.
  TARN_HIDDEN void AskDragEffect(CNSEDragEventArgs& args, bool over);

  // The steps of GetChildren after the picker gate; may raise std::bad_alloc.
  TARN_HIDDEN void EnumerateChildren(CGetChildrenEventArgs& args);
  // Appends the service's words to the dialog word lists once per process (the first call
  // whose two service calls succeed); a failed call is answered as it came.
  TARN_HIDDEN InvokeResult LoadDialogWordLists();

  // Failure memory: the last failure per process and folder path, current for two seconds.
  // A folder without a path has no key, so its failures are not remembered.
  TARN_HIDDEN std::unique_ptr<HResultMapKey> GetHResultMapKey() const;
  TARN_HIDDEN void ProcessFailedInvokeResult(const InvokeResult& result);
  // The current failure's HRESULT, else S_OK; an expired entry is erased.
  TARN_HIDDEN HRESULT GetCurrentStatus() const;
  // The current failure's message, else empty; an expired entry is erased.
  TARN_HIDDEN std::u16string GetCurrentErrorText() const;
  TARN_HIDDEN void ClearExpiredMappedHResults();
  // Hands the framework the text this folder's next view shows while empty: the current
  // failure's message, or else the localized empty-view text. Called when a view is created.
  TARN_HIDDEN void SetEmptyText();
  // Rebuilds the selection from the view; may raise std::bad_alloc.
  TARN_HIDDEN void SelectionChanged();
  // What a new shell view adds for `owner`; may raise std::bad_alloc.
  TARN_HIDDEN void AttachShellView(HWND owner);
  TARN_HIDDEN static void ClearExpiredMappedPathToHwnds();

  // Menus and commands.
  // Adds `entry` and its submenus at any depth to `menu`, each entry marked as this folder's.
  TARN_HIDDEN void AddMenuItem(CShellMenu& menu, const IServer::GetMenuItemsMenu& entry);
  // Sends the chosen entry with `context` to the service, showing the wait cursor meanwhile.
  TARN_HIDDEN BOOL ExecuteMenuItem(CExecuteMenuitemsEventArgs& args,
                                   const std::vector<BYTE>& context);
  TARN_HIDDEN BOOL OnNewFolderCreated(const IServer::OnExecuteMenuItemResult& result);
  TARN_HIDDEN void DeselectAllItems();
  // OnCommand with `command` for args.Items; E_INVALIDARG for no entry or a separator.
  TARN_HIDDEN InvokeResult SendCommand(const std::u16string& command,
                                       CExecuteMenuitemsEventArgs& args, bool& handled);
  // Makes sure this folder holds a column list: a copy of the process's, asked of the service
  // when the process has none. S_OK, or the service's failure (the folder's current one),
  // which answers for the service for two seconds.
  TARN_HIDDEN HRESULT DoGetShellColumns();
  TARN_HIDDEN bool GetShellColumns();
  // The record of column `index` (the name column's for 0); false when there is none.
  TARN_HIDDEN bool GetColumn(IServer::GetShellColumnsResult& record, int index);
  TARN_HIDDEN int GetColumnIndices(
      UINT* indices, const std::function<bool(const IServer::GetShellColumnsResult&)>& predicate);

  BYTE item_kind_;
  ITEMDATA item_data_;
  // The context of the service's last menu for this object; its entries carry the member's
  // address as their mark.
  std::vector<BYTE> menu_context_;
  mutable CString path_cache_;                  // empty until known
  std::unique_ptr<bool> file_system_override_;  // null: the host test decides
  // Null until the first successful fetch; guarded by the folders' one mutex.
  std::unique_ptr<std::vector<IServer::GetShellColumnsResult>> columns_;
  FolderValueMap value_map_;  // emptied at every enumeration
  bool view_awaits_initialisation_ = false;  // a shell view was made and not yet initialised
  std::unique_ptr<CChangeNotifyApp> view_object_;  // the most recent shell view's watcher
  std::vector<std::unique_ptr<COrvikTarnEZMFCFile>> selection_;  // the view's selected files
  DWORD drag_effect_ = DROPEFFECT_NONE;  // of the last successful DragEnter or DragOver
};

namespace testing {

// Forgets the localized strings, so a test can watch them being asked for.
void ResetLocalizedStrings();
// Forgets the process's column list, so a test can give the service another.
void ResetColumns();

}  // namespace testing
}  // namespace RuvuvOdorazazavOD

template <>
struct std::default_delete<RuvuvOdorazazavOD::COrvikTarnEZMFCFolder>
    : ReleaseReference<RuvuvOdorazazavOD::COrvikTarnEZMFCFolder> {};
