#include "framework/shell_folder_object.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/context_menu_object.h"
#include "framework/decoded_children.h"
#include "framework/drop_target.h"
#include "framework/enum_id_list.h"
#include "framework/hresult_guard.h"
#include "framework/item_image_object.h"
#include "framework/module_state.h"
#include "framework/nse_data_object.h"
#include "framework/query_info_object.h"
#include "framework/shell_folder_columns.h"
#include "platform/change_notify.h"

namespace {

std::size_t FirstCb(PCUIDLIST_RELATIVE list) {
  const auto* bytes = reinterpret_cast<const BYTE*>(list);
  return bytes[0] | bytes[1] << 8;
}

// The bytes of the first ID of a relative list, as far as its cb reaches; nullopt for null,
// the empty list or a cb too small to be an ID.
std::optional<std::span<const BYTE>> FirstId(PCUIDLIST_RELATIVE list) {
  if (list == nullptr) return std::nullopt;
  const std::size_t cb = FirstCb(list);
  if (cb < sizeof(USHORT)) return std::nullopt;
  return std::span(reinterpret_cast<const BYTE*>(list), cb);
}

// The bytes of a child ID, which must be one ID and the terminator after it.
std::optional<std::span<const BYTE>> ChildId(PCUITEMID_CHILD child) {
  const std::optional<std::span<const BYTE>> id = FirstId(child);
  if (!id) return std::nullopt;
  const std::size_t size = id->size() + sizeof(USHORT);
  if (platform::IdListSize(child, size) != size) return std::nullopt;
  return id;
}

// The children a folder listed, each with the reference it carries; released when this goes,
// whether or not the folder finished enumerating.
struct ListedChildren {
  ListedChildren() = default;
  ListedChildren(const ListedChildren&) = delete;
  ListedChildren& operator=(const ListedChildren&) = delete;
  ~ListedChildren() {
    for (void* child : args.Children) {
      if (child != nullptr) static_cast<CNSEItem*>(child)->InternalRelease();
    }
  }

  CGetChildrenEventArgs args;
};

bool IsFolder(CNSEItem& item) {
  return (item.GetAttributes(SFGAO_FOLDER) & SFGAO_FOLDER) != 0;
}

// The shell's answer for an order: the sign in the low 16 bits of a success code.
HRESULT OrderResult(int order) {
  return static_cast<HRESULT>(static_cast<USHORT>(order < 0 ? -1 : order > 0 ? 1 : 0));
}

class CNSEShellFolder final : public IShellFolder2,
                              public IPersistFolder2,
                              private CModuleComObject {
 public:
  explicit CNSEShellFolder(CNSEFolder* folder) : folder_(folder), decoded_(*folder) {
    folder_->InternalAddRef();
  }

  // IUnknown

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IShellFolder || riid == IID_IShellFolder2) {
      *ppv = static_cast<IShellFolder2*>(this);
    } else if (riid == IID_IPersist || riid == IID_IPersistFolder || riid == IID_IPersistFolder2) {
      *ppv = static_cast<IPersistFolder2*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IShellFolder

  HRESULT ParseDisplayName(HWND hwnd, IBindCtx* pbc, LPWSTR pszDisplayName, ULONG* pchEaten,
                           PIDLIST_RELATIVE* ppidl, ULONG* pdwAttributes) override {
    if (pchEaten != nullptr) *pchEaten = 0;
    if (ppidl == nullptr) return E_POINTER;
    *ppidl = nullptr;
    if (pszDisplayName == nullptr) return E_INVALIDARG;
    return GuardedCall([&] {
      const std::u16string_view path(pszDisplayName);
      const std::size_t separator = path.find(u'\\');
      CGetChildFromDisplayNameEventArgs args;
      args.Owner = hwnd;
      args.DisplayName = CString(path.substr(0, separator));
      if (args.DisplayName.IsEmpty()) return E_INVALIDARG;
      std::unique_ptr<CNSEItem> child(folder_->GetChildFromDisplayName(args));
      // a name that resolves to no item
      if (!child) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      child->SetParent(folder_.get());
      std::unique_ptr<ITEMIDLIST> id = child->GetItemID();
      if (!id) return E_FAIL;

      const bool last_level =
          separator == std::u16string_view::npos || separator + 1 == path.size();
      if (last_level) {
        if (pdwAttributes != nullptr) *pdwAttributes &= child->GetAttributes(*pdwAttributes);
        *ppidl = id.release();
      } else {
        auto* child_folder = dynamic_cast<CNSEFolder*>(child.get());
        if (child_folder == nullptr) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        ComPtr<IShellFolder> below;
        below.Attach(new CNSEShellFolder(child_folder));
        PIDLIST_RELATIVE rest = nullptr;
        const HRESULT hr = below->ParseDisplayName(hwnd, pbc, pszDisplayName + separator + 1,
                                                   nullptr, &rest, pdwAttributes);
        if (FAILED(hr)) return hr;
        const std::unique_ptr<ITEMIDLIST> owned_rest(rest);
        *ppidl = ILCombine(id.get(), owned_rest.get());
        if (*ppidl == nullptr) return E_OUTOFMEMORY;
      }
      if (pchEaten != nullptr) *pchEaten = static_cast<ULONG>(path.size());
      return S_OK;
    });
  }

  HRESULT EnumObjects(HWND hwnd, SHCONTF grfFlags, IEnumIDList** ppenumIDList) override {
    if (ppenumIDList == nullptr) return E_POINTER;
    *ppenumIDList = nullptr;
    return GuardedCall([&] {
      ListedChildren listed;
      listed.args.Owner = hwnd;
      listed.args.Flags = grfFlags;
      if (!folder_->GetChildren(listed.args)) return E_FAIL;

      std::vector<std::unique_ptr<ITEMIDLIST>> ids;
      for (void* entry : listed.args.Children) {
        auto* child = static_cast<CNSEItem*>(entry);
        if (child == nullptr) continue;
        const SHCONTF kind = IsFolder(*child) ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS;
        if ((grfFlags & kind) == 0) continue;
        // A child that cannot be written into an ID cannot be shown; the others still are. A
        // child whose ID found no memory is not left out of a folder shown as whole.
        std::unique_ptr<ITEMIDLIST> id;
        const HRESULT made = child->CreateItemID(&id);
        if (made == E_OUTOFMEMORY) return made;
        if (SUCCEEDED(made)) ids.push_back(std::move(id));
      }
      return CreateEnumIDList(std::move(ids), ppenumIDList);
    });
  }

  HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx*, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return GuardedCall([&] {
      std::unique_ptr<CNSEItem> item = ResolveItem(pidl);
      if (!item) return E_INVALIDARG;
      auto* folder = dynamic_cast<CNSEFolder*>(item.get());
      if (folder == nullptr) return E_NOINTERFACE;
      return CreateShellFolderObject(folder, riid, ppv);
    });
  }

  HRESULT BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return E_NOTIMPL;
  }

  HRESULT CompareIDs(LPARAM lParam, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) override {
    return GuardedCall([&] {
      const std::optional<std::span<const BYTE>> id1 = FirstId(pidl1);
      const std::optional<std::span<const BYTE>> id2 = FirstId(pidl2);
      if (!id1 || !id2) return E_INVALIDARG;
      std::unique_ptr<CNSEItem> item1 = decoded_.Child(*id1);
      std::unique_ptr<CNSEItem> item2 = decoded_.Child(*id2);
      if (!item1 || !item2) return E_INVALIDARG;

      CShellColumn column;
      folder_->GetColumn(column, static_cast<int>(lParam & 0xFFFF));
      if (const int order = item1->CompareTo(item2.get(), column); order != 0) {
        return OrderResult(order);
      }
      PCUIDLIST_RELATIVE rest1 = ILNext(pidl1);
      PCUIDLIST_RELATIVE rest2 = ILNext(pidl2);
      if (ILIsEmpty(rest1) || ILIsEmpty(rest2)) {
        return OrderResult(static_cast<int>(!ILIsEmpty(rest1)) -
                           static_cast<int>(!ILIsEmpty(rest2)));
      }
      auto* folder = dynamic_cast<CNSEFolder*>(item1.get());
      if (folder == nullptr) return E_INVALIDARG;
      ComPtr<IShellFolder> below;
      below.Attach(new CNSEShellFolder(folder));
      return below->CompareIDs(lParam, rest1, rest2);
    });
  }

  HRESULT CreateViewObject(HWND hwndOwner, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IDropTarget) return CreateDropTarget(folder_.get(), hwndOwner, riid, ppv);
    return GuardedCall([&] {
      if (riid == IID_IContextMenu) return CreateContextMenuObject(folder_.get(), {}, riid, ppv);
      *ppv = folder_->GetViewObject(hwndOwner, riid);
      return *ppv != nullptr ? S_OK : E_NOINTERFACE;
    });
  }

  HRESULT GetAttributesOf(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, SFGAOF* rgfInOut) override {
    if (rgfInOut == nullptr) return E_POINTER;
    if (cidl > 0 && apidl == nullptr) return E_INVALIDARG;
    return GuardedCall([&] {
      const SFGAOF requested = *rgfInOut;
      if (cidl == 0) {
        *rgfInOut = requested & folder_->GetAttributes(requested);
        return S_OK;
      }
      SFGAOF common = ~SFGAOF{0};
      for (UINT i = 0; i < cidl; ++i) {
        std::unique_ptr<CNSEItem> item = Child(apidl[i]);
        if (!item) return E_INVALIDARG;
        if ((requested & SFGAO_VALIDATE) != 0 && !item->IsValid()) return E_FAIL;
        common &= item->GetAttributes(requested);
      }
      *rgfInOut = requested & common;
      return S_OK;
    });
  }

  HRESULT GetUIObjectOf(HWND hwndOwner, UINT cidl, PCUITEMID_CHILD_ARRAY apidl, REFIID riid,
                        UINT*, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IContextMenu) return GetContextMenu(cidl, apidl, riid, ppv);
    if (IsItemImageInterface(riid)) return GetItemImages(cidl, apidl, riid, ppv);
    if (riid == IID_IDataObject) return DataObjectOf(cidl, apidl, ppv);
    if (riid == IID_IDropTarget) return DropTargetOf(hwndOwner, cidl, apidl, ppv);
    if (riid != IID_IQueryInfo) return E_NOINTERFACE;
    // A tip belongs to one item.
    if (cidl != 1 || apidl == nullptr) return E_INVALIDARG;
    return GuardedCall([&] {
      std::unique_ptr<CNSEItem> item = Child(apidl[0]);
      if (!item) return E_INVALIDARG;
      return CreateQueryInfoObject(item.get(), riid, ppv);
    });
  }

  HRESULT GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF uFlags, STRRET* pName) override {
    if (pName == nullptr) return E_POINTER;
    pName->uType = STRRET_WSTR;
    pName->pOleStr = nullptr;
    return GuardedCall([&] {
      std::unique_ptr<CNSEItem> item = Child(pidl);
      if (!item) return E_INVALIDARG;
      CString name;
      item->GetDisplayNameEx(name, uFlags);
      return SHStrDupW(name.GetString(), &pName->pOleStr);
    });
  }

  HRESULT SetNameOf(HWND hwnd, PCUITEMID_CHILD pidl, LPCWSTR pszName, SHGDNF,
                    PITEMID_CHILD* ppidlOut) override {
    if (ppidlOut != nullptr) *ppidlOut = nullptr;
    if (pszName == nullptr) return E_INVALIDARG;
    return GuardedCall([&] {
      std::unique_ptr<CNSEItem> item = Child(pidl);
      if (!item) return E_INVALIDARG;
      const std::unique_ptr<ITEMIDLIST> old_absolute = item->GetAbsoluteIDList();
      CChangeNameEventArgs args;
      args.Owner = hwnd;
      args.NewName = CString(pszName);
      // Refused: the item keeps its name and ID.
      if (!item->OnChangeName(args)) return E_FAIL;
      std::unique_ptr<ITEMIDLIST> renamed = item->GetItemID();
      if (!renamed) return E_FAIL;
      if (const std::unique_ptr<ITEMIDLIST> absolute = item->GetAbsoluteIDList();
          absolute && old_absolute) {
        SHChangeNotify(IsFolder(*item) ? SHCNE_RENAMEFOLDER : SHCNE_RENAMEITEM,
                       SHCNF_IDLIST | SHCNF_FLUSH, old_absolute.get(), absolute.get());
      }
      folder_->RenameItem(pidl, *item);
      if (ppidlOut != nullptr) *ppidlOut = renamed.release();
      return S_OK;
    });
  }

  // IShellFolder2

  HRESULT GetDefaultSearchGUID(GUID* pguid) override {
    if (pguid != nullptr) *pguid = GUID_NULL;
    return E_NOTIMPL;
  }
  HRESULT EnumSearches(IEnumExtraSearch** ppenum) override {
    if (ppenum != nullptr) *ppenum = nullptr;
    return E_NOTIMPL;
  }
  // The name column, index 0, sorts and names the items.
  HRESULT GetDefaultColumn(DWORD, ULONG* pSort, ULONG* pDisplay) override {
    if (pSort == nullptr || pDisplay == nullptr) return E_POINTER;
    *pSort = 0;
    *pDisplay = 0;
    return S_OK;
  }
  HRESULT GetDefaultColumnState(UINT iColumn, SHCOLSTATEF* pcsFlags) override {
    return GetFolderColumnState(*folder_, iColumn, pcsFlags);
  }
  HRESULT GetDetailsEx(PCUITEMID_CHILD pidl, const SHCOLUMNID* pscid, VARIANT* pv) override {
    if (pv == nullptr) return E_POINTER;
    VariantInit(pv);
    if (pscid == nullptr) return E_INVALIDARG;
    return GuardedCall([&] {
      std::unique_ptr<CNSEItem> item = DecodedChild(pidl);
      if (!item) return E_INVALIDARG;
      return GetItemDetailsEx(*folder_, *item, *pscid, pv);
    });
  }
  HRESULT GetDetailsOf(PCUITEMID_CHILD pidl, UINT iColumn, SHELLDETAILS* psd) override {
    if (psd == nullptr) return E_POINTER;
    return GuardedCall([&] {
      std::unique_ptr<CNSEItem> item;
      if (pidl != nullptr && !(item = DecodedChild(pidl))) return E_INVALIDARG;
      return GetFolderDetailsOf(*folder_, item.get(), iColumn, psd);
    });
  }
  HRESULT MapColumnToSCID(UINT iColumn, SHCOLUMNID* pscid) override {
    return MapFolderColumnToSCID(*folder_, iColumn, pscid);
  }

  // IPersist

  HRESULT GetClassID(CLSID* pClassID) override {
    return GuardedCall([&] { return folder_->GetClassID(pClassID); });
  }

  // IPersistFolder

  HRESULT Initialize(PCIDLIST_ABSOLUTE pidl) override {
    if (pidl == nullptr) return E_INVALIDARG;
    return GuardedCall([&] {
      // A folder bound through its parent has its place already; only the root is placed by
      // the host.
      if (folder_->GetParent()) return S_OK;
      return folder_->InitializeRoot(pidl);
    });
  }

  // IPersistFolder2

  HRESULT GetCurFolder(PIDLIST_ABSOLUTE* ppidl) override {
    if (ppidl == nullptr) return E_POINTER;
    *ppidl = nullptr;
    return GuardedCall([&] {
      if (!folder_->IsRoot() && !folder_->GetParent()) return S_FALSE;
      std::unique_ptr<ITEMIDLIST> list = folder_->GetAbsoluteIDList();
      if (!list) return E_FAIL;
      *ppidl = list.release();
      return S_OK;
    });
  }

 private:
  ~CNSEShellFolder() override = default;

  // The context menu of the children `apidl` names; E_INVALIDARG for none or one this folder
  // cannot read.
  HRESULT GetContextMenu(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, REFIID riid, void** ppv) {
    if (cidl == 0 || apidl == nullptr) return E_INVALIDARG;
    return GuardedCall([&] {
      std::vector<std::unique_ptr<CNSEItem>> items;
      items.reserve(cidl);
      for (UINT i = 0; i < cidl; ++i) {
        items.push_back(Child(apidl[i]));
        if (!items.back()) return E_INVALIDARG;
      }
      return CreateContextMenuObject(folder_.get(), std::move(items), riid, ppv);
    });
  }

  // The icon and thumbnail object of the one child `apidl` names; E_INVALIDARG for any other
  // number of children or one this folder cannot read.
  HRESULT GetItemImages(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, REFIID riid, void** ppv) {
    if (cidl != 1 || apidl == nullptr) return E_INVALIDARG;
    return GuardedCall([&] {
      std::unique_ptr<CNSEItem> item = Child(apidl[0]);
      if (!item) return E_INVALIDARG;
      return CreateItemImageObject(item.get(), riid, ppv);
    });
  }

  // The child a child ID names; null for anything but one ID this folder can read.
  // A data object for the items, at least one.
  HRESULT DataObjectOf(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, void** ppv) {
    if (cidl == 0 || apidl == nullptr) return E_INVALIDARG;
    return GuardedCall([&] {
      std::vector<std::unique_ptr<CNSEItem>> items;
      for (UINT i = 0; i < cidl; ++i) {
        items.push_back(Child(apidl[i]));
        if (!items.back()) return E_INVALIDARG;
      }
      ComPtr<CNSEDataObject> data;
      HRESULT hr = CNSEDataObject::Create(folder_.get(), std::move(items),
                                          CNSEDataObject::Origin::kShell,
                                          data.ReleaseAndGetAddressOf());
      if (FAILED(hr)) return hr;
      return data->QueryInterface(IID_IDataObject, ppv);
    });
  }

  // The drop target of one child folder.
  HRESULT DropTargetOf(HWND owner, UINT cidl, PCUITEMID_CHILD_ARRAY apidl, void** ppv) {
    if (cidl != 1 || apidl == nullptr) return E_INVALIDARG;
    return GuardedCall([&] {
      std::unique_ptr<CNSEItem> item = Child(apidl[0]);
      auto* folder = dynamic_cast<CNSEFolder*>(item.get());
      if (folder == nullptr) return item ? E_NOINTERFACE : E_INVALIDARG;
      return CreateDropTarget(folder, owner, IID_IDropTarget, ppv);
    });
  }

  std::unique_ptr<CNSEItem> Child(PCUITEMID_CHILD pidl) {
    const std::optional<std::span<const BYTE>> id = ChildId(pidl);
    return id ? folder_->ChildFromItemID(*id) : nullptr;
  }

  // Child, shared with the other readers of the same ID: for questions that change no item.
  std::unique_ptr<CNSEItem> DecodedChild(PCUITEMID_CHILD pidl) {
    const std::optional<std::span<const BYTE>> id = ChildId(pidl);
    return id ? decoded_.Child(*id) : nullptr;
  }

  // The item a relative list names below this folder, each ID read by the folder above it;
  // null when an ID cannot be read or a level below an item that is not a folder is asked
  // for. Each item holds its parent, so the chain lives as long as the answer.
  std::unique_ptr<CNSEItem> ResolveItem(PCUIDLIST_RELATIVE list) {
    std::optional<std::span<const BYTE>> id = FirstId(list);
    if (!id) return nullptr;
    std::unique_ptr<CNSEItem> item = folder_->ChildFromItemID(*id);
    for (list = ILNext(list); item && !ILIsEmpty(list); list = ILNext(list)) {
      auto* folder = dynamic_cast<CNSEFolder*>(item.get());
      id = FirstId(list);
      if (folder == nullptr || !id) return nullptr;
      item = folder->ChildFromItemID(*id);
    }
    return item;
  }

  const std::unique_ptr<CNSEFolder> folder_;  // referenced
  DecodedChildren decoded_;                    // its items hold folder_: released before it
};

}  // namespace

HRESULT CreateShellFolderObject(CNSEFolder* folder, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (folder == nullptr) return E_INVALIDARG;
  return GuardedCall([&] {
    ComPtr<IShellFolder2> shell_folder;
    shell_folder.Attach(new CNSEShellFolder(folder));
    return shell_folder->QueryInterface(riid, ppv);
  });
}
