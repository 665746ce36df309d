#include "platform/shell_view.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/com_memory.h"
#include "platform/message_table.h"
#include "platform/service_provider.h"
#include "platform/shell_browser.h"
#include "platform/view_columns.h"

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
  bool edited = false;  // its name is open for in-place editing
  // The texts of the columns asked for, each once, by their position among the view's columns:
  // a few of them side by side, rather than room for every column the folder has.
  struct ColumnText {
    size_t position;
    std::u16string text;
  };
  std::vector<ColumnText> texts;
};

class DefaultShellView final : public IShellView,
                               public IColumnManager,
                               public platform::IShellViewEmptyText,
                               public platform::IShellViewContents,
                               public platform::IShellViewDetails,
                               public IServiceProvider {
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
    } else if (riid == IID_IColumnManager) {
      *ppv = static_cast<IColumnManager*>(this);
    } else if (riid == platform::IID_IShellViewDetails) {
      *ppv = static_cast<platform::IShellViewDetails*>(this);
    } else if (riid == IID_IServiceProvider) {
      *ppv = static_cast<IServiceProvider*>(this);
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

  // IServiceProvider: the browser's services, while the view has one.
  HRESULT QueryService(REFGUID guidService, REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (!browser_) return E_NOINTERFACE;
    return IUnknown_QueryService(browser_.Get(), guidService, riid, ppvObject);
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

  HRESULT CreateViewWindow(IShellView*, const FOLDERSETTINGS* pfs, IShellBrowser* psb, RECT*,
                           HWND* phWnd) override {
    if (phWnd == nullptr) return E_INVALIDARG;
    *phWnd = nullptr;
    if (pfs == nullptr) return E_INVALIDARG;
    if (window_ != nullptr) return E_UNEXPECTED;
    settings_ = *pfs;
    AskViewMode();
    RegisterViewWindowClass();
    HWND frame = nullptr;
    if (psb != nullptr && FAILED(psb->GetWindow(&frame))) frame = nullptr;
    window_ =
        CreateWindowExW(0, kViewWindowClass, u"", 0, 0, 0, 0, 0, frame, nullptr, nullptr, nullptr);
    if (window_ == nullptr) return E_OUTOFMEMORY;
    browser_ = ComPtr<IShellBrowser>(psb);
    TellCallbackItsSite(this);
    // The window finds its view again for SHShellFolderView_Message; it goes with the view.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    LoadColumns();
    // The folder learns of its view before the first enumeration, so that it can ask the
    // view's columns for that enumeration.
    if (callback_)
      callback_->MessageSFVCB(SFVM_WINDOWCREATED, reinterpret_cast<WPARAM>(window_), 0);
    HRESULT hr = Enumerate();
    if (FAILED(hr)) {
      DestroyViewWindow();
      return hr;
    }
    *phWnd = window_;
    return S_OK;
  }

  HRESULT DestroyViewWindow() override {
    if (window_ == nullptr) return S_OK;
    // The selection goes with the items, and the folder hears so while the window still
    // answers for it: a folder that keeps its selected items lets go of them.
    const std::vector<bool> before = Selection();
    if (std::find(before.begin(), before.end(), true) != before.end()) {
      for (ViewItem& item : items_) item.selected = item.edited = false;
      if (callback_) callback_->MessageSFVCB(SFVM_SELECTIONCHANGED, 0, 0);
    }
    TellCallbackItsSite(nullptr);  // which also ends the callback's reference to the view
    browser_.Reset();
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
    const std::vector<bool> before = Selection();
    HRESULT hr = ChangeSelection(pidlItem, uFlags);
    if (callback_ && Selection() != before) callback_->MessageSFVCB(SFVM_SELECTIONCHANGED, 0, 0);
    return hr;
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
  HRESULT GetEditedItem(UINT* index) override {
    if (index == nullptr) return E_POINTER;
    *index = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i].edited) continue;
      *index = static_cast<UINT>(i);
      return S_OK;
    }
    return S_FALSE;
  }

  // What SHShellFolderView_Message asks of the view.
  LRESULT GetSelectedObjects(PCUITEMID_CHILD** selection) {
    *selection = nullptr;
    const auto count = static_cast<std::size_t>(std::count_if(
        items_.begin(), items_.end(), [](const ViewItem& item) { return item.selected; }));
    if (count == 0) return 0;
    auto* array =
        static_cast<PCUITEMID_CHILD*>(LocalAlloc(LMEM_FIXED, count * sizeof(PCUITEMID_CHILD)));
    if (array == nullptr) return -1;
    std::size_t copied = 0;
    for (const ViewItem& item : items_) {
      if (!item.selected) continue;
      array[copied] = ILClone(item.id.get());
      if (array[copied] == nullptr) {
        while (copied > 0) ILFree(const_cast<PITEMID_CHILD>(array[--copied]));
        LocalFree(array);
        return -1;
      }
      ++copied;
    }
    *selection = array;
    return static_cast<LRESULT>(count);
  }

  LRESULT AddObject(PITEMID_CHILD id) {
    if (window_ == nullptr || id == nullptr) return -1;
    if (const ViewItem* held = Find(id)) {
      ILFree(id);
      return held - items_.data();
    }
    ViewItem item = MakeItem(std::unique_ptr<ITEMIDLIST>(id));
    const auto place =
        std::upper_bound(items_.begin(), items_.end(), item,
                         [this](const ViewItem& a, const ViewItem& b) { return Before(a, b); });
    const LRESULT index = place - items_.begin();
    items_.insert(place, std::move(item));
    return index;
  }

  LRESULT UpdateObject(PITEMID_CHILD* ids) {
    if (ids == nullptr || ids[1] == nullptr) return -1;
    ViewItem* held = Find(ids[0]);
    if (held == nullptr) return -1;
    ViewItem updated = MakeItem(std::unique_ptr<ITEMIDLIST>(ids[1]));
    updated.selected = held->selected;
    updated.edited = held->edited;
    *held = std::move(updated);
    Sort(items_);
    return Find(ids[1]) - items_.data();
  }

  // IColumnManager
  HRESULT SetColumnInfo(REFPROPERTYKEY propkey, const CM_COLUMNINFO* pcmci) override {
    return columns_.SetColumnInfo(propkey, pcmci);
  }
  HRESULT GetColumnInfo(REFPROPERTYKEY propkey, CM_COLUMNINFO* pcmci) override {
    return columns_.GetColumnInfo(propkey, pcmci);
  }
  HRESULT GetColumnCount(CM_ENUM_FLAGS dwFlags, UINT* puCount) override {
    return columns_.GetColumnCount(dwFlags, puCount);
  }
  HRESULT GetColumns(CM_ENUM_FLAGS dwFlags, PROPERTYKEY* rgkeyOrder, UINT cColumns) override {
    return columns_.GetColumns(dwFlags, rgkeyOrder, cColumns);
  }
  HRESULT SetColumns(const PROPERTYKEY* rgkeyOrder, UINT cVisible) override {
    return columns_.SetColumns(rgkeyOrder, cVisible);
  }

  // IShellViewDetails
  HRESULT GetColumnFormat(REFPROPERTYKEY key, int* format, SHCOLSTATEF* state) override {
    if (format == nullptr || state == nullptr) return E_POINTER;
    const std::optional<size_t> position = columns_.Find(key);
    if (!position) return E_INVALIDARG;
    *format = columns_.all()[*position].format;
    *state = columns_.all()[*position].state;
    return S_OK;
  }
  HRESULT GetItemText(UINT index, REFPROPERTYKEY key, LPWSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    const std::optional<size_t> position = columns_.Find(key);
    if (index >= items_.size() || !position) return E_INVALIDARG;
    return CopyString(TextOf(items_[index], *position), text);
  }
  HRESULT SortByColumn(REFPROPERTYKEY key, BOOL descending) override {
    const std::optional<size_t> position = columns_.Find(key);
    if (!position) return E_INVALIDARG;
    sort_column_ = columns_.all()[*position].index;
    sort_descending_ = descending != FALSE;
    Sort(items_);
    return S_OK;
  }

 private:
  ~DefaultShellView() override { DestroyViewWindow(); }

  HRESULT ChangeSelection(PCUITEMID_CHILD pidlItem, SVSIF uFlags) {
    if ((uFlags & SVSI_DESELECTOTHERS) != 0) {
      for (ViewItem& item : items_) item.selected = item.edited = false;
    }
    if (pidlItem == nullptr) return S_OK;
    ViewItem* item = Find(pidlItem);
    if (item == nullptr) return E_INVALIDARG;
    item->selected = (uFlags & SVSI_SELECT) != 0;
    if ((uFlags & SVSI_EDIT) == SVSI_EDIT) {
      for (ViewItem& other : items_) other.edited = false;
      item->edited = true;
    } else if (!item->selected) {
      item->edited = false;
    }
    return S_OK;
  }

  std::vector<bool> Selection() const {
    std::vector<bool> selected;
    for (const ViewItem& item : items_) selected.push_back(item.selected);
    return selected;
  }

  // A callback with IObjectWithSite has the view as its site while the view's window exists.
  void TellCallbackItsSite(IShellView* site) {
    ComPtr<IObjectWithSite> with_site;
    if (callback_ && SUCCEEDED(callback_.As(&with_site))) with_site->SetSite(site);
  }

  // The folder's callback may choose the mode; otherwise the host's wish stands.
  void AskViewMode() {
    if (!callback_) return;
    FOLDERVIEWMODE mode = static_cast<FOLDERVIEWMODE>(settings_.ViewMode);
    if (callback_->MessageSFVCB(SFVM_DEFVIEWMODE, 0, reinterpret_cast<LPARAM>(&mode)) == S_OK)
      settings_.ViewMode = static_cast<UINT>(mode);
  }

  // The columns the folder offers; a folder without IShellFolder2 has none.
  void LoadColumns() {
    if (FAILED(folder_.As(&details_))) details_ = nullptr;
    columns_.Load(details_.Get());
    ULONG sort = 0;
    ULONG display = 0;
    if (details_ && SUCCEEDED(details_->GetDefaultColumn(0, &sort, &display))) sort_column_ = sort;
  }

  // The text of the column at `position` for `item`, asked of the folder once.
  const std::u16string& TextOf(ViewItem& item, size_t position) {
    for (const ViewItem::ColumnText& asked : item.texts) {
      if (asked.position == position) return asked.text;
    }
    std::u16string& text = item.texts.emplace_back(ViewItem::ColumnText{position, {}}).text;
    SHELLDETAILS cell{};
    if (details_ &&
        SUCCEEDED(details_->GetDetailsOf(item.id.get(), columns_.all()[position].index, &cell))) {
      LPWSTR answer = nullptr;
      if (SUCCEEDED(StrRetToStrW(&cell.str, item.id.get(), &answer))) {
        text = answer;
        CoTaskMemFree(answer);
      }
    }
    return text;
  }

  HRESULT Enumerate() {
    ComPtr<IEnumIDList> enumerator;
    HRESULT hr = folder_->EnumObjects(window_, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS,
                                      enumerator.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    std::vector<ViewItem> items;
    // S_FALSE with no enumerator is an empty folder.
    HRESULT next = S_FALSE;
    for (PITEMID_CHILD id = nullptr;
         enumerator && (next = enumerator->Next(1, &id, nullptr)) == S_OK;) {
      HRESULT named = S_OK;
      items.push_back(MakeItem(std::unique_ptr<ITEMIDLIST>(id), &named));
      if (named == E_OUTOFMEMORY) return named;
    }
    // An enumeration that broke off is a failure, not the whole folder.
    if (FAILED(next)) return next;
    Sort(items);
    items_ = std::move(items);
    return S_OK;
  }

  // The item the view keeps for `id`: its name and attributes as the folder says them, and the
  // texts of the shown columns, there before the item is sorted in, as when drawn. *named, when
  // given, is the failure of asking for the name.
  ViewItem MakeItem(std::unique_ptr<ITEMIDLIST> id, HRESULT* named = nullptr) {
    ViewItem item;
    item.attributes = kAttributesAsked;
    PCUITEMID_CHILD ids[] = {id.get()};
    if (FAILED(folder_->GetAttributesOf(1, ids, &item.attributes))) item.attributes = 0;
    const HRESULT hr = DisplayName(id.get(), &item.name);
    if (named != nullptr) *named = hr;
    item.id = std::move(id);
    item.texts.reserve(columns_.shown().size());
    for (size_t position : columns_.shown()) TextOf(item, position);
    return item;
  }

  ViewItem* Find(PCUITEMID_CHILD id) {
    for (ViewItem& item : items_) {
      if (ILIsEqual(item.id.get(), id)) return &item;
    }
    return nullptr;
  }

  // The in-folder name into *name, or an empty one with the failure when the folder cannot say.
  HRESULT DisplayName(PCUITEMID_CHILD id, std::u16string* name) {
    name->clear();
    STRRET answer{};
    LPWSTR text = nullptr;
    HRESULT hr = folder_->GetDisplayNameOf(id, SHGDN_INFOLDER, &answer);
    if (SUCCEEDED(hr)) hr = StrRetToStrW(&answer, id, &text);
    if (FAILED(hr)) return hr;
    *name = text;
    CoTaskMemFree(text);
    return S_OK;
  }

  // Orders by the folder's comparison of the sort column, reversed when descending; items it
  // cannot compare keep their order (a stable sort treats them as equal).
  void Sort(std::vector<ViewItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [this](const ViewItem& a, const ViewItem& b) { return Before(a, b); });
  }
  bool Before(const ViewItem& a, const ViewItem& b) {
    const LPARAM column = static_cast<LPARAM>(sort_column_ & 0xFFFF);
    const ViewItem& first = sort_descending_ ? b : a;
    const ViewItem& second = sort_descending_ ? a : b;
    HRESULT hr = folder_->CompareIDs(column, first.id.get(), second.id.get());
    return SUCCEEDED(hr) && static_cast<short>(hr & 0xFFFF) < 0;
  }

  std::atomic<ULONG> references_ = 1;
  ComPtr<IShellFolder> folder_;
  ComPtr<IShellFolder2> details_;  // the folder's details columns; null without them
  ComPtr<IShellFolderViewCB> callback_;
  ComPtr<IShellBrowser> browser_;  // the frame hosting the view's window; may be null
  FOLDERSETTINGS settings_{FVM_DETAILS, 0};
  HWND window_ = nullptr;
  std::u16string empty_text_;
  platform::ViewColumns columns_;
  UINT sort_column_ = 0;  // the folder's column index
  bool sort_descending_ = false;
  std::vector<ViewItem> items_;
};

// The default view whose window `window` is; null for any other window.
DefaultShellView* ViewOfWindow(HWND window) {
  WCHAR class_name[std::size(kViewWindowClass)] = {};
  if (GetClassNameW(window, class_name, static_cast<int>(std::size(class_name))) == 0 ||
      std::u16string_view(class_name) != kViewWindowClass) {
    return nullptr;
  }
  return reinterpret_cast<DefaultShellView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

LRESULT SHShellFolderView_Message(HWND hwndMain, UINT uMsg, LPARAM lParam) {
  DefaultShellView* view = ViewOfWindow(hwndMain);
  if (view == nullptr || lParam == 0) return -1;
  switch (uMsg) {
    case SFVM_GETSELECTEDOBJECTS:
      return view->GetSelectedObjects(reinterpret_cast<PCUITEMID_CHILD**>(lParam));
    case SFVM_ADDOBJECT:
      return view->AddObject(reinterpret_cast<PITEMID_CHILD>(lParam));
    case SFVM_UPDATEOBJECT:
      return view->UpdateObject(reinterpret_cast<PITEMID_CHILD*>(lParam));
    default:
      return -1;
  }
}

namespace platform {

HRESULT ShellViewOfWindow(HWND view_window, IShellView** view) {
  if (view == nullptr) return E_POINTER;
  *view = nullptr;
  DefaultShellView* found = ViewOfWindow(view_window);
  if (found == nullptr) return E_INVALIDARG;
  *view = found;
  found->AddRef();
  return S_OK;
}

}  // namespace platform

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
