// A small namespace of folders and files held in memory, answering through the platform's shell
// interfaces as a namespace module's folders do. The session's tests browse it directly, and
// the stand-in module serves it to the whole program.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/query_info.h"
#include "platform/shell_folder.h"
#include "platform/shell_view.h"

namespace emulator::fake {

// One item of the fake namespace.
struct Node {
  std::u16string name;
  SFGAOF attributes = 0;
  std::vector<Node> children;
  bool valid = true;
  // The item's info tip through IQueryInfo; none: the folder offers no IQueryInfo for it.
  std::optional<std::u16string> tip;
  std::u16string empty_text = u"This folder is empty.";
  // When set, the data source fails to list the folder: it lists nothing and remembers the
  // message, which the folder's next view shows (as the namespace's folders do).
  std::optional<std::u16string> failure;
  std::u16string remembered_failure;
  int enumerations = 0;
};

inline Node Folder(std::u16string name, std::vector<Node> children = {}) {
  Node node;
  node.name = std::move(name);
  node.attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
  node.children = std::move(children);
  return node;
}
inline Node File(std::u16string name) {
  Node node;
  node.name = std::move(name);
  node.attributes = SFGAO_CANCOPY | SFGAO_CANRENAME;
  return node;
}

// Child IDs hold the child's index: cb 3, the index, then the terminator.
inline PITEMID_CHILD MakeId(BYTE index) {
  auto* id = static_cast<BYTE*>(CoTaskMemAlloc(5));
  const BYTE bytes[] = {3, 0, index, 0, 0};
  std::copy(bytes, bytes + 5, id);
  return reinterpret_cast<PITEMID_CHILD>(id);
}

template <typename Interface>
class RefCounted : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != Interface::kIid) return E_NOINTERFACE;
    *ppv = this;
    this->AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_ = 1;
};

class FakeEnumerator : public RefCounted<IEnumIDList> {
 public:
  explicit FakeEnumerator(size_t count) : count_(count) {}
  HRESULT Next(ULONG, PITEMID_CHILD* rgelt, ULONG*) override {
    *rgelt = nullptr;
    if (next_ == count_) return S_FALSE;
    *rgelt = MakeId(static_cast<BYTE>(next_++));
    return S_OK;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Clone(IEnumIDList**) override { return E_NOTIMPL; }

 private:
  size_t count_;
  size_t next_ = 0;
};

class FakeQueryInfo : public RefCounted<IQueryInfo> {
 public:
  explicit FakeQueryInfo(std::u16string tip) : tip_(std::move(tip)) {}
  HRESULT GetInfoTip(DWORD, PWSTR* tip) override { return SHStrDupW(tip_.c_str(), tip); }
  HRESULT GetInfoFlags(DWORD* flags) override {
    *flags = 0;
    return E_NOTIMPL;
  }

 private:
  std::u16string tip_;
};

// A folder of the fake namespace; `path` is its parsing name. It answers as the namespace's
// folders do: a failure of its data source lists nothing and shows in its next view.
class FakeFolder : public IShellFolder2, public IPersistFolder2 {
 public:
  FakeFolder(Node& node, std::u16string path) : node_(node), path_(std::move(path)) {}

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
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
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IPersistFolder2
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT Initialize(PCIDLIST_ABSOLUTE pidl) override {
    id_list_.reset(ILClone(pidl));
    return id_list_ ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetCurFolder(PIDLIST_ABSOLUTE* ppidl) override {
    *ppidl = ILClone(id_list_.get());
    return *ppidl != nullptr ? S_OK : S_FALSE;
  }

  // IShellFolder

  HRESULT ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE*, ULONG*) override {
    return E_NOTIMPL;
  }
  HRESULT EnumObjects(HWND, SHCONTF, IEnumIDList** out) override {
    ++node_.enumerations;
    if (node_.failure) node_.remembered_failure = *node_.failure;
    *out = new FakeEnumerator(node_.failure ? 0 : node_.children.size());
    return S_OK;
  }
  HRESULT BindToObject(PCUIDLIST_RELATIVE id, IBindCtx*, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IShellFolder) return E_NOINTERFACE;
    Node& child = Child(id);
    *ppv = static_cast<IShellFolder2*>(new FakeFolder(child, path_ + u"\\" + child.name));
    return S_OK;
  }
  HRESULT BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override {
    return E_NOTIMPL;
  }
  HRESULT CompareIDs(LPARAM, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override {
    int order = Child(a).name.compare(Child(b).name);
    return static_cast<HRESULT>(static_cast<unsigned short>(order < 0 ? -1 : order > 0));
  }
  HRESULT CreateViewObject(HWND, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IShellView) return E_NOINTERFACE;
    SFV_CREATE create{sizeof(SFV_CREATE), static_cast<IShellFolder2*>(this), nullptr, nullptr};
    ComPtr<IShellView> view;
    HRESULT hr = SHCreateShellFolderView(&create, view.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<platform::IShellViewEmptyText> empty_text;
    view.As(&empty_text);
    std::u16string text =
        node_.remembered_failure.empty() ? node_.empty_text : node_.remembered_failure;
    empty_text->SetEmptyText(text.c_str());
    *ppv = view.Detach();
    return S_OK;
  }
  HRESULT GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY ids, SFGAOF* inout) override {
    const Node& child = Child(ids[0]);
    if (*inout == SFGAO_VALIDATE) return child.valid ? S_OK : E_FAIL;
    *inout &= child.attributes;
    return S_OK;
  }
  HRESULT GetUIObjectOf(HWND, UINT count, PCUITEMID_CHILD_ARRAY ids, REFIID riid, UINT*,
                        void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IQueryInfo || count != 1) return E_NOTIMPL;
    const Node& child = Child(ids[0]);
    if (!child.tip) return E_NOTIMPL;
    *ppv = static_cast<IQueryInfo*>(new FakeQueryInfo(*child.tip));
    return S_OK;
  }
  HRESULT GetDisplayNameOf(PCUITEMID_CHILD id, SHGDNF flags, STRRET* name) override {
    const Node& child = Child(id);
    std::u16string text = child.name;
    if ((flags & SHGDN_FORPARSING) != 0 && (flags & SHGDN_INFOLDER) == 0)
      text = path_ + u"\\" + child.name;
    if ((flags & SHGDN_FORADDRESSBAR) != 0) text = u"Tarn \u203A " + child.name;
    name->uType = STRRET_WSTR;
    return SHStrDupW(text.c_str(), &name->pOleStr);
  }
  HRESULT SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override {
    return E_NOTIMPL;
  }

  // IShellFolder2: no columns
  HRESULT GetDefaultSearchGUID(GUID*) override { return E_NOTIMPL; }
  HRESULT EnumSearches(IEnumExtraSearch**) override { return E_NOTIMPL; }
  HRESULT GetDefaultColumn(DWORD, ULONG*, ULONG*) override { return E_NOTIMPL; }
  HRESULT GetDefaultColumnState(UINT, SHCOLSTATEF*) override { return E_NOTIMPL; }
  HRESULT GetDetailsEx(PCUITEMID_CHILD, const SHCOLUMNID*, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetDetailsOf(PCUITEMID_CHILD, UINT, SHELLDETAILS*) override { return E_NOTIMPL; }
  HRESULT MapColumnToSCID(UINT, SHCOLUMNID*) override { return E_NOTIMPL; }

  const ITEMIDLIST* id_list() const { return id_list_.get(); }

 private:
  virtual ~FakeFolder() = default;

  Node& Child(PCUIDLIST_RELATIVE id) { return node_.children.at(id->mkid.abID[0]); }

  std::atomic<ULONG> references_ = 1;
  Node& node_;
  std::u16string path_;
  std::unique_ptr<ITEMIDLIST> id_list_;
};

// A new folder object for `node` (which must outlive it), holding the caller's reference.
inline ComPtr<IShellFolder2> MakeFolder(Node& node, std::u16string path) {
  ComPtr<IShellFolder2> folder;
  folder.Attach(new FakeFolder(node, std::move(path)));
  return folder;
}

}  // namespace emulator::fake
