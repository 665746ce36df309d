#include "platform/shell_view.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/com_memory.h"

namespace {

constexpr char16_t kViewWindowClass[] = u"SHELLDLL_DefView";

// Everything a view asks of its items when it enumerates: enough for the name and the icon.
constexpr SFGAOF kAttributesAsked = ~SFGAO_VALIDATE;

LRESULT ViewWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Registers the view's window class once per process.
void RegisterViewWindowClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = ViewWindowProcedure;
    window_class.lpszClassName = kViewWindowClass;
    RegisterClassW(&window_class);
  });
}

HRESULT CopyString(const std::u16string& text, LPWSTR* out) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  text.copy(copy, text.size());
  copy[text.size()] = u'\0';
  *out = copy;
  return S_OK;
}

// One item as the view keeps it.
struct ViewItem {
  std::unique_ptr<ITEMIDLIST> id;
  std::u16string name;
  SFGAOF attributes = 0;
  bool selected = false;
};

class DefaultShellView final : public IShellView,
                               public platform::IShellViewEmptyText,
                               public platform::IShellViewContents {
 public:
  DefaultShellView(IShellFolder* folder, IShellFolderViewCB* callback)
      : folder_(folder), callback_(callback) {}

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IShellView) {
      *ppv = static_cast<IShellView*>(this);
    } else if (riid == platform::IID_IShellViewEmptyText) {
      *ppv = static_cast<platform::IShellViewEmptyText*>(this);
    } else if (riid == platform::IID_IShellViewContents) {
      *ppv = static_cast<platform::IShellViewContents*>(this);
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

  // IOleWindow
  HRESULT GetWindow(HWND* phwnd) override {
    if (phwnd == nullptr) return E_POINTER;
    *phwnd = window_;
    return window_ != nullptr ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IShellView
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }  // no keys of its own
  HRESULT EnableModeless(BOOL) override { return S_OK; }
  HRESULT UIActivate(UINT) override { return S_OK; }  // nothing drawn, nothing to activate

  HRESULT Refresh() override {
    if (window_ == nullptr) return E_FAIL;
    return Enumerate();
  }

  HRESULT CreateViewWindow(IShellView*, const FOLDERSETTINGS* pfs, IShellBrowser*, RECT*,
                           HWND* phWnd) override {
    if (phWnd == nullptr) return E_INVALIDARG;
    *phWnd = nullptr;
    if (pfs == nullptr) return E_INVALIDARG;
    if (window_ != nullptr) return E_UNEXPECTED;
    settings_ = *pfs;
    AskViewMode();
    RegisterViewWindowClass();
    window_ = CreateWindowExW(0, kViewWindowClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
    if (window_ == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = Enumerate();
    if (FAILED(hr)) {
      DestroyViewWindow();
      return hr;
    }
    if (callback_)
      callback_->MessageSFVCB(SFVM_WINDOWCREATED, reinterpret_cast<WPARAM>(window_), 0);
    *phWnd = window_;
    return S_OK;
  }

  HRESULT DestroyViewWindow() override {
    if (window_ == nullptr) return S_OK;
    DestroyWindow(window_);
    window_ = nullptr;
    items_.clear();
    return S_OK;
  }

  HRESULT GetCurrentInfo(FOLDERSETTINGS* pfs) override {
    if (pfs == nullptr) return E_INVALIDARG;
    *pfs = settings_;
    return S_OK;
  }

  HRESULT AddPropertySheetPages(DWORD, LPFNSVADDPROPSHEETPAGE, LPARAM) override {
    return S_OK;  // the view adds no pages of its own
  }
  HRESULT SaveViewState() override { return S_OK; }  // nothing persists between views

  HRESULT SelectItem(PCUITEMID_CHILD pidlItem, SVSIF uFlags) override {
    if ((uFlags & SVSI_DESELECTOTHERS) != 0) {
      for (ViewItem& item : items_) item.selected = false;
    }
    if (pidlItem == nullptr) return S_OK;
    for (ViewItem& item : items_) {
      if (ILIsEqual(item.id.get(), pidlItem)) {
        item.selected = (uFlags & SVSI_SELECT) != 0;
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }

  HRESULT GetItemObject(UINT uItem, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (uItem == SVGIO_BACKGROUND) return folder_->CreateViewObject(window_, riid, ppv);
    if (uItem != SVGIO_SELECTION && uItem != SVGIO_ALLVIEW) return E_INVALIDARG;
    std::vector<PCUITEMID_CHILD> ids;
    for (const ViewItem& item : items_) {
      if (uItem == SVGIO_ALLVIEW || item.selected) ids.push_back(item.id.get());
    }
    if (ids.empty()) return E_FAIL;
    return folder_->GetUIObjectOf(window_, static_cast<UINT>(ids.size()), ids.data(), riid, nullptr,
                                  ppv);
  }

  // IShellViewEmptyText
  HRESULT SetEmptyText(LPCWSTR text) override {
    try {
      empty_text_ = text != nullptr ? text : u"";
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  // IShellViewContents
  HRESULT GetViewMode(int* mode) override {
    if (mode == nullptr) return E_POINTER;
    *mode = static_cast<int>(settings_.ViewMode);
    return S_OK;
  }
  HRESULT GetEmptyText(LPWSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    return CopyString(empty_text_, text);
  }
  HRESULT GetItemCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<UINT>(items_.size());
    return S_OK;
  }
  HRESULT GetItem(UINT index, PITEMID_CHILD* id, LPWSTR* name, SFGAOF* attributes) override {
    if (id != nullptr) *id = nullptr;
    if (name != nullptr) *name = nullptr;
    if (attributes != nullptr) *attributes = 0;
    if (index >= items_.size()) return E_INVALIDARG;
    const ViewItem& item = items_[index];
    std::unique_ptr<ITEMIDLIST> id_copy;
    if (id != nullptr) {
      id_copy.reset(ILClone(item.id.get()));
      if (!id_copy) return E_OUTOFMEMORY;
    }
    if (name != nullptr) {
      HRESULT hr = CopyString(item.name, name);
      if (FAILED(hr)) return hr;
    }
    if (id != nullptr) *id = id_copy.release();
    if (attributes != nullptr) *attributes = item.attributes;
    return S_OK;
  }
  HRESULT IsItemSelected(UINT index, BOOL* selected) override {
    if (selected == nullptr) return E_POINTER;
    *selected = FALSE;
    if (index >= items_.size()) return E_INVALIDARG;
    *selected = items_[index].selected ? TRUE : FALSE;
    return S_OK;
  }

 private:
  ~DefaultShellView() override { DestroyViewWindow(); }

  // The folder's callback may choose the mode; otherwise the host's wish stands.
  void AskViewMode() {
    if (!callback_) return;
    FOLDERVIEWMODE mode = static_cast<FOLDERVIEWMODE>(settings_.ViewMode);
    if (callback_->MessageSFVCB(SFVM_DEFVIEWMODE, 0, reinterpret_cast<LPARAM>(&mode)) == S_OK)
      settings_.ViewMode = static_cast<UINT>(mode);
  }

  HRESULT Enumerate() {
    ComPtr<IEnumIDList> enumerator;
    HRESULT hr = folder_->EnumObjects(window_, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS,
                                      enumerator.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    std::vector<ViewItem> items;
    // S_FALSE with no enumerator is an empty folder.
    for (PITEMID_CHILD id = nullptr; enumerator && enumerator->Next(1, &id, nullptr) == S_OK;) {
      ViewItem item;
      item.id.reset(id);
      item.attributes = kAttributesAsked;
      PCUITEMID_CHILD ids[] = {id};
      if (FAILED(folder_->GetAttributesOf(1, ids, &item.attributes))) item.attributes = 0;
      item.name = DisplayName(id);
      items.push_back(std::move(item));
    }
    Sort(items);
    items_ = std::move(items);
    return S_OK;
  }

  // The in-folder name, or an empty one when the folder cannot say.
  std::u16string DisplayName(PCUITEMID_CHILD id) {
    STRRET name{};
    LPWSTR text = nullptr;
    if (FAILED(folder_->GetDisplayNameOf(id, SHGDN_INFOLDER, &name)) ||
        FAILED(StrRetToStrW(&name, id, &text))) {
      return {};
    }
    std::u16string copy(text);
    CoTaskMemFree(text);
    return copy;
  }

  // Orders by the folder's comparison of column 0; items it cannot compare keep the
  // folder's order (a stable sort treats them as equal).
  void Sort(std::vector<ViewItem>& items) {
    std::stable_sort(items.begin(), items.end(), [this](const ViewItem& a, const ViewItem& b) {
      HRESULT hr = folder_->CompareIDs(0, a.id.get(), b.id.get());
      return SUCCEEDED(hr) && static_cast<short>(hr & 0xFFFF) < 0;
    });
  }

  std::atomic<ULONG> references_ = 1;
  ComPtr<IShellFolder> folder_;
  ComPtr<IShellFolderViewCB> callback_;
  FOLDERSETTINGS settings_{FVM_DETAILS, 0};
  HWND window_ = nullptr;
  std::u16string empty_text_;
  std::vector<ViewItem> items_;
};

}  // namespace

HRESULT SHCreateShellFolderView(const SFV_CREATE* pcsfv, IShellView** ppsv) {
  if (ppsv == nullptr) return E_INVALIDARG;
  *ppsv = nullptr;
  if (pcsfv == nullptr || pcsfv->cbSize != sizeof(SFV_CREATE) || pcsfv->pshf == nullptr ||
      pcsfv->psvOuter != nullptr) {
    return E_INVALIDARG;
  }
  auto* view = new (std::nothrow) DefaultShellView(pcsfv->pshf, pcsfv->psfvcb);
  if (view == nullptr) return E_OUTOFMEMORY;
  *ppsv = view;
  return S_OK;
}
