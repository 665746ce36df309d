/*
 * Gives a shell namespace folder its default answers and does the work folders share: turning item
 * IDs into children, building the shell view and announcing changes. GetViewObject builds the view
 * through CreateDefaultView, which wraps the folder in a shell folder object and takes its
 * callback from GetShellFolderViewCB. For a shell view it also records the kind of host, which
 * GetDialogKind later reads here or from a parent. InsertItem and RenameItem reach a view through
 * view_window_, so it must have been set first; without it InsertItem still notifies the shell,
 * while RenameItem does nothing.
 */
#include "framework/nse_folder.h"

#include <new>

#include "framework/exceptions.h"
#include "framework/folder_view_callback.h"
#include "framework/hresult_guard.h"
#include "framework/item_id.h"
#include "framework/shell_folder_object.h"
#include "platform/change_notify.h"
#include "platform/errors.h"

IMPLEMENT_DYNAMIC(CNSEFolder, CNSEItem)

HRESULT CNSEFolder::InitializeRoot(PCIDLIST_ABSOLUTE absolute) {
  if (!absolute) return E_INVALIDARG;
  // The copy is complete before the old list is replaced, so passing RootIDList() itself works. A
  // pointer taken from RootIDList() earlier does not survive a second successful call.
  std::unique_ptr<ITEMIDLIST> copy(ILClone(absolute));
  if (!copy) return E_OUTOFMEMORY;
  root_id_list_ = std::move(copy);
  return S_OK;
}

std::unique_ptr<CNSEItem> CNSEFolder::ChildFromItemID(std::span<const BYTE> id) {
  const std::optional<std::span<const BYTE>> payload = UnwrapItemPayload(id);
  if (!payload) return nullptr;
  std::unique_ptr<CNSEItem> child;
  try {
    CArchive archive(*payload);
    child.reset(DeserializeChild(archive));
  } catch (const CMemoryException&) {
    throw;
  } catch (const CException&) {
    return nullptr;
  }
  // The parent is set only now, so DeserializeChild works on a child that this method has not yet
  // linked to the folder.
  if (child) child->SetParent(this);
  return child;
}

void CNSEFolder::DragEnter(CNSEDragEventArgs& args) {
  args.Effect = DROPEFFECT_NONE;
}

void CNSEFolder::DragOver(CNSEDragEventArgs& args) {
  args.Effect = DROPEFFECT_NONE;
}

void CNSEFolder::DragDrop(CNSEDragEventArgs&) {}

void CNSEFolder::OnSelectionChanged() {}

void CNSEFolder::InitDataObject(CInitDataObjectEventArgs&) {}

CNSEItem* CNSEFolder::GetChildFromDisplayName(CGetChildFromDisplayNameEventArgs&) {
  return nullptr;
}

void CNSEFolder::OnExternalDrop(CNSEDragEventArgs&) {}

void CNSEFolder::OnViewInitialized() {}

IShellFolderViewCB_EZNSE* CNSEFolder::GetShellFolderViewCB() {
  IShellFolderViewCB* callback = nullptr;
  // The result is not passed on: after a failure the folder simply has no callback, which
  // CreateDefaultView accepts.
  GuardedCall([&] { return CreateDefaultViewCallback(this, &callback); });
  return callback;
}

BOOL CNSEFolder::GetChildren(CGetChildrenEventArgs&) {
  return TRUE;
}

CNSEItem* CNSEFolder::DeserializeChild(CArchive&) {
  return nullptr;
}

BOOL CNSEFolder::GetColumn(CShellColumn&, int) {
  return FALSE;
}

void CNSEFolder::GetMenuItemsDefault(CGetMenuitemsEventArgs& args) {
  // The check for items also protects the dereference of begin() below.
  if (args.Menu == nullptr || args.Items.IsEmpty()) return;
  auto* first = static_cast<CNSEItem*>(*args.Items.begin());
  // Only the first item decides: a file followed by a folder gets "open". The answer is masked
  // again because it may carry more bits than were asked for.
  const bool folder = (first->GetAttributes(SFGAO_FOLDER) & SFGAO_FOLDER) != 0;
  const CString caption = folder ? u"explore" : u"open";
  CShellMenuItem* item = args.Menu->AddItem(caption, folder ? u"Explore" : u"open", caption);
  if (item != nullptr) item->SetDefault(true);
}

void CNSEFolder::GetMenuItems(CGetMenuitemsEventArgs&) {}

BOOL CNSEFolder::OnExecuteMenuItem(CExecuteMenuitemsEventArgs&) {
  return FALSE;
}

BOOL CNSEFolder::OnDelete(CExecuteMenuitemsEventArgs&) {
  return FALSE;
}

BOOL CNSEFolder::OnRename(CExecuteMenuitemsEventArgs&) {
  return FALSE;
}

void CNSEFolder::GetCLSID(GUID* clsid) {
  if (clsid) *clsid = GUID_NULL;
}

HRESULT CNSEFolder::GetClassID(GUID* clsid) {
  // Needed because GetCLSID's default silently ignores null, which would come back as S_OK.
  if (!clsid) return E_POINTER;
  GetCLSID(clsid);
  return S_OK;
}

void CNSEFolder::OnCommonDialogOKButtonClicked(CCommonDialogOKButtonClickedEventArgs&) {}

void CNSEFolder::GetExtensionTargetInfo(CExtensionTargetInfo&) {}

ViewStyle CNSEFolder::GetDefaultViewStyle() {
  return FVM_AUTO;
}

void* CNSEFolder::GetViewObject(HWND owner, REFIID riid) {
  void* object = nullptr;
  const HRESULT hr = GuardedCall([&] { return CreateDefaultView(riid, &object); });
  // A plain pointer cannot carry a result code, so lack of memory leaves as an exception and other
  // failures become null.
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  if (FAILED(hr)) return nullptr;
  // Requests for other interfaces leave the recorded kind as it is.
  if (riid == IID_IShellView) {
    view_dialog_kind_ = ClassifyViewHost(owner);
    if (view_dialog_kind_ != kNotACommonDialog) WatchCommonDialogOK(owner, this);
  }
  return object;
}

DialogKind CNSEFolder::GetDialogKind() const {
  // A recorded kNotACommonDialog is an answer too and ends the climb; only a folder with no kind
  // yet asks its parent.
  if (view_dialog_kind_ != kDialogNotYetKnown) return view_dialog_kind_;
  const std::unique_ptr<CNSEFolder> parent = GetParent();
  return parent ? parent->GetDialogKind() : kNotACommonDialog;
}

ComPtr<IShellView> CNSEFolder::GetShellView() const {
  ComPtr<IShellView> view;
  if (view_window_ != nullptr)
    platform::ShellViewOfWindow(view_window_, view.ReleaseAndGetAddressOf());
  return view;
}

void CNSEFolder::InsertItem(CNSEItem& child) {
  // Comes first because the absolute ID list below is built through the parent links.
  child.SetParent(this);
  if (const std::unique_ptr<ITEMIDLIST> absolute = child.GetAbsoluteIDList()) {
    const bool folder = (child.GetAttributes(SFGAO_FOLDER) & SFGAO_FOLDER) != 0;
    SHChangeNotify(folder ? SHCNE_MKDIR : SHCNE_CREATE, SHCNF_IDLIST | SHCNF_FLUSH, absolute.get(),
                   nullptr);
  }
  if (view_window_ == nullptr) return;
  std::unique_ptr<ITEMIDLIST> id = child.GetItemID();
  // On success the view keeps the ID.
  if (id && SHShellFolderView_Message(view_window_, SFVM_ADDOBJECT,
                                      reinterpret_cast<LPARAM>(id.get())) >= 0) {
    // If the message fails, `id` still owns the list and frees it.
    id.release();
  }
}

void CNSEFolder::RenameItem(PCUITEMID_CHILD old_id, CNSEItem& child) {
  ComPtr<IShellView> view = GetShellView();
  if (!view) return;
  std::unique_ptr<ITEMIDLIST> id = child.GetItemID();
  if (!id) return;
  // The order matters: the old ID first, then its replacement.
  PITEMID_CHILD ids[] = {const_cast<PITEMID_CHILD>(old_id), id.get()};
  if (SHShellFolderView_Message(view_window_, SFVM_UPDATEOBJECT, reinterpret_cast<LPARAM>(ids)) < 0)
    return;
  // The view keeps the new ID now.
  view->SelectItem(id.release(), SVSI_SELECT);
}

HRESULT CNSEFolder::CreateDefaultView(REFIID riid, void** ppv) {
  ComPtr<IShellFolder> shell_folder;
  HRESULT hr = CreateShellFolderObject(this, IID_PPV_ARGS(shell_folder.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  ComPtr<IShellFolderViewCB> callback;
  // Attach takes over the reference the method returns; plain assignment would add a second one
  // that nobody releases.
  callback.Attach(GetShellFolderViewCB());  // the view works without one
  const SFV_CREATE create{sizeof(SFV_CREATE), shell_folder.Get(), nullptr, callback.Get()};
  ComPtr<IShellView> view;
  hr = SHCreateShellFolderView(&create, view.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // A view that keeps no empty text of its own simply shows none.
  ComPtr<platform::IShellViewEmptyText> empty_text;
  if (SUCCEEDED(view.As(&empty_text))) {
    const CString& text = GetViewEmptyText();
    hr = empty_text->SetEmptyText(text.IsEmpty() ? nullptr : text.GetString());
    if (FAILED(hr)) return hr;
  }
  // The caller's reference comes from this query and keeps the view alive once the local pointer
  // lets go.
  return view->QueryInterface(riid, ppv);
}
