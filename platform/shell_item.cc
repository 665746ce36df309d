#include "platform/shell_item.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "platform/com_memory.h"

namespace {

// What every item object here answers alike: its interfaces and its count, and the handlers,
// the parent item and the change of place that none of them offers.
template <typename Self>
class ItemObject : public IShellItem, public IParentAndItem {
 public:
  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IShellItem) {
      *ppv = static_cast<IShellItem*>(this);
    } else if (riid == IID_IParentAndItem) {
      *ppv = static_cast<IParentAndItem*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }

  // IShellItem
  HRESULT BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppv) override {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOTIMPL;
  }
  // No folder above the item's own to bind it from.
  HRESULT GetParent(IShellItem** ppsi) override {
    if (ppsi != nullptr) *ppsi = nullptr;
    return E_NOTIMPL;
  }

  // IParentAndItem: an item names one place for its life.
  HRESULT SetParentAndItem(PCIDLIST_ABSOLUTE, IShellFolder*, PCUITEMID_CHILD) override {
    return E_NOTIMPL;
  }

 protected:
  ~ItemObject() override = default;

 private:
  std::atomic<ULONG> references_ = 1;
};

class ShellItem final : public ItemObject<ShellItem> {
 public:
  ShellItem(std::unique_ptr<ITEMIDLIST> parent, IShellFolder* folder,
            std::unique_ptr<ITEMIDLIST> child)
      : parent_(std::move(parent)), folder_(folder), child_(std::move(child)) {}

  // IShellItem
  HRESULT GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) override {
    if (ppszName == nullptr) return E_POINTER;
    *ppszName = nullptr;
    if (sigdnName == SIGDN_FILESYSPATH) {
      SFGAOF attributes = SFGAO_FILESYSTEM;
      if (FAILED(GetAttributes(SFGAO_FILESYSTEM, &attributes)) ||
          (attributes & SFGAO_FILESYSTEM) == 0) {
        return E_INVALIDARG;
      }
    }
    STRRET name{};
    HRESULT hr = folder_->GetDisplayNameOf(child_.get(), static_cast<SHGDNF>(sigdnName & 0xFFFF),
                                           &name);
    if (FAILED(hr)) return hr;
    return StrRetToStrW(&name, child_.get(), ppszName);
  }
  HRESULT GetAttributes(SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) override {
    if (psfgaoAttribs == nullptr) return E_POINTER;
    *psfgaoAttribs = 0;
    SFGAOF attributes = sfgaoMask;
    PCUITEMID_CHILD ids[] = {child_.get()};
    HRESULT hr = folder_->GetAttributesOf(1, ids, &attributes);
    if (FAILED(hr)) return hr;
    *psfgaoAttribs = attributes & sfgaoMask;
    return *psfgaoAttribs == sfgaoMask ? S_OK : S_FALSE;
  }
  HRESULT Compare(IShellItem* psi, SICHINTF, int* piOrder) override {
    if (psi == nullptr || piOrder == nullptr) return E_INVALIDARG;
    *piOrder = 1;
    ComPtr<IParentAndItem> other;
    if (FAILED(psi->QueryInterface(IID_PPV_ARGS(other.ReleaseAndGetAddressOf())))) return S_FALSE;
    PIDLIST_ABSOLUTE other_parent = nullptr;
    PITEMID_CHILD other_child = nullptr;
    if (FAILED(other->GetParentAndItem(&other_parent, nullptr, &other_child))) return S_FALSE;
    const std::unique_ptr<ITEMIDLIST> mine(ILCombine(parent_.get(), child_.get()));
    const std::unique_ptr<ITEMIDLIST> theirs(ILCombine(other_parent, other_child));
    ILFree(other_parent);
    ILFree(other_child);
    if (!ILIsEqual(mine.get(), theirs.get())) return S_FALSE;
    *piOrder = 0;
    return S_OK;
  }

  // IParentAndItem
  HRESULT GetParentAndItem(PIDLIST_ABSOLUTE* ppidlParent, IShellFolder** ppsf,
                           PITEMID_CHILD* ppidlChild) override {
    if (ppidlParent != nullptr) *ppidlParent = nullptr;
    if (ppsf != nullptr) *ppsf = nullptr;
    if (ppidlChild != nullptr) *ppidlChild = nullptr;
    std::unique_ptr<ITEMIDLIST> parent(ppidlParent != nullptr ? ILClone(parent_.get()) : nullptr);
    std::unique_ptr<ITEMIDLIST> child(ppidlChild != nullptr ? ILClone(child_.get()) : nullptr);
    if ((ppidlParent != nullptr && !parent) || (ppidlChild != nullptr && !child)) {
      return E_OUTOFMEMORY;
    }
    if (ppidlParent != nullptr) *ppidlParent = parent.release();
    if (ppidlChild != nullptr) *ppidlChild = child.release();
    if (ppsf != nullptr) {
      *ppsf = folder_.Get();
      folder_->AddRef();
    }
    return S_OK;
  }

 private:
  friend class ItemObject<ShellItem>;
  ~ShellItem() override = default;

  const std::unique_ptr<ITEMIDLIST> parent_;
  const ComPtr<IShellFolder> folder_;
  const std::unique_ptr<ITEMIDLIST> child_;
};

class NewFileItem final : public ItemObject<NewFileItem> {
 public:
  NewFileItem(std::unique_ptr<ITEMIDLIST> parent, IShellFolder* folder, std::u16string name,
              std::u16string path)
      : parent_(std::move(parent)), folder_(folder), name_(std::move(name)), path_(std::move(path)) {}

  // IShellItem
  HRESULT GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) override {
    if (ppszName == nullptr) return E_POINTER;
    const bool full = sigdnName == SIGDN_FILESYSPATH || sigdnName == SIGDN_DESKTOPABSOLUTEPARSING;
    return SHStrDupW((full ? path_ : name_).c_str(), ppszName);
  }
  HRESULT GetAttributes(SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) override {
    if (psfgaoAttribs == nullptr) return E_POINTER;
    *psfgaoAttribs = sfgaoMask & SFGAO_FILESYSTEM;
    return *psfgaoAttribs == sfgaoMask ? S_OK : S_FALSE;
  }
  HRESULT Compare(IShellItem* psi, SICHINTF, int* piOrder) override {
    return platform::CompareFileSystemPath(path_, psi, piOrder);
  }

  // IParentAndItem
  HRESULT GetParentAndItem(PIDLIST_ABSOLUTE* ppidlParent, IShellFolder** ppsf,
                           PITEMID_CHILD* ppidlChild) override {
    if (ppidlChild != nullptr) *ppidlChild = nullptr;  // it has no ID until it exists
    if (ppsf != nullptr) *ppsf = nullptr;
    if (ppidlParent != nullptr) {
      *ppidlParent = ILClone(parent_.get());
      if (*ppidlParent == nullptr) return E_OUTOFMEMORY;
    }
    if (ppsf != nullptr) {
      *ppsf = folder_.Get();
      folder_->AddRef();
    }
    return S_OK;
  }

 private:
  friend class ItemObject<NewFileItem>;
  ~NewFileItem() override = default;

  const std::unique_ptr<ITEMIDLIST> parent_;
  const ComPtr<IShellFolder> folder_;
  const std::u16string name_;
  const std::u16string path_;
};

class ShellItemArray final : public platform::ComObject<IShellItemArray> {
 public:
  explicit ShellItemArray(std::vector<ComPtr<IShellItem>> items) : items_(std::move(items)) {}

  // IShellItemArray; handlers, properties and enumerators are not offered here.
  HRESULT BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppvOut) override {
    return NotOffered(ppvOut);
  }
  HRESULT GetPropertyStore(int, REFIID, void** ppv) override { return NotOffered(ppv); }
  HRESULT GetPropertyDescriptionList(const PROPERTYKEY*, REFIID, void** ppv) override {
    return NotOffered(ppv);
  }
  HRESULT EnumItems(IEnumShellItems** ppenumShellItems) override {
    if (ppenumShellItems != nullptr) *ppenumShellItems = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetAttributes(SIATTRIBFLAGS AttribFlags, SFGAOF sfgaoMask,
                        SFGAOF* psfgaoAttribs) override {
    if (psfgaoAttribs == nullptr) return E_POINTER;
    SFGAOF combined = AttribFlags == SIATTRIBFLAGS_OR ? 0 : sfgaoMask;
    for (const ComPtr<IShellItem>& item : items_) {
      SFGAOF attributes = 0;
      HRESULT hr = item->GetAttributes(sfgaoMask, &attributes);
      if (FAILED(hr)) return hr;
      combined = AttribFlags == SIATTRIBFLAGS_OR ? combined | attributes : combined & attributes;
    }
    *psfgaoAttribs = combined;
    return combined == sfgaoMask ? S_OK : S_FALSE;
  }
  HRESULT GetCount(DWORD* pdwNumItems) override {
    if (pdwNumItems == nullptr) return E_POINTER;
    *pdwNumItems = static_cast<DWORD>(items_.size());
    return S_OK;
  }
  HRESULT GetItemAt(DWORD dwIndex, IShellItem** ppsi) override {
    if (ppsi == nullptr) return E_POINTER;
    *ppsi = nullptr;
    if (dwIndex >= items_.size()) return E_INVALIDARG;
    *ppsi = items_[dwIndex].Get();
    (*ppsi)->AddRef();
    return S_OK;
  }

 private:
  ~ShellItemArray() override = default;

  static HRESULT NotOffered(void** ppv) {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOTIMPL;
  }

  const std::vector<ComPtr<IShellItem>> items_;
};

}  // namespace

HRESULT SHCreateItemWithParent(PCIDLIST_ABSOLUTE pidlParent, IShellFolder* psfParent,
                               PCUITEMID_CHILD pidl, REFIID riid, void** ppvItem) {
  if (ppvItem == nullptr) return E_POINTER;
  *ppvItem = nullptr;
  if (psfParent == nullptr || pidl == nullptr || ILIsEmpty(pidl)) return E_INVALIDARG;
  std::unique_ptr<ITEMIDLIST> parent;
  if (pidlParent != nullptr) {
    parent.reset(ILClone(pidlParent));
  } else {
    ComPtr<IPersistFolder2> persist;
    HRESULT hr = psfParent->QueryInterface(IID_PPV_ARGS(persist.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return hr;
    PIDLIST_ABSOLUTE current = nullptr;
    hr = persist->GetCurFolder(&current);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    parent.reset(current);
  }
  std::unique_ptr<ITEMIDLIST> child(ILClone(pidl));
  if (!parent || !child) return E_OUTOFMEMORY;
  auto* item = new (std::nothrow) ShellItem(std::move(parent), psfParent, std::move(child));
  if (item == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = item->QueryInterface(riid, ppvItem);
  item->Release();
  return hr;
}

HRESULT SHCreateShellItemArrayFromShellItem(IShellItem* psi, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (psi == nullptr) return E_INVALIDARG;
  ComPtr<IShellItemArray> array;
  HRESULT hr = platform::CreateShellItemArray({ComPtr<IShellItem>(psi)},
                                              array.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return array->QueryInterface(riid, ppv);
}

namespace platform {

HRESULT CompareFileSystemPath(const std::u16string& path, IShellItem* other, int* order) {
  if (other == nullptr || order == nullptr) return E_INVALIDARG;
  *order = 1;
  LPWSTR other_path = nullptr;
  if (FAILED(other->GetDisplayName(SIGDN_FILESYSPATH, &other_path))) return S_FALSE;
  const bool same = path == other_path;
  CoTaskMemFree(other_path);
  if (!same) return S_FALSE;
  *order = 0;
  return S_OK;
}

HRESULT CreateNewFileItem(PCIDLIST_ABSOLUTE folder_list, IShellFolder* folder, LPCWSTR name,
                          LPCWSTR path, IShellItem** item) {
  if (item == nullptr) return E_POINTER;
  *item = nullptr;
  if (folder_list == nullptr || folder == nullptr || name == nullptr || *name == u'\0' ||
      path == nullptr) {
    return E_INVALIDARG;
  }
  std::unique_ptr<ITEMIDLIST> parent(ILClone(folder_list));
  if (!parent) return E_OUTOFMEMORY;
  try {
    *item = new NewFileItem(std::move(parent), folder, name, path);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CreateShellItemArray(const std::vector<ComPtr<IShellItem>>& items,
                             IShellItemArray** array) {
  if (array == nullptr) return E_POINTER;
  *array = nullptr;
  try {
    *array = new ShellItemArray(items);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace platform
