#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/class_table.h"
#include "platform/com_memory.h"
#include "platform/file_dialog_controls.h"
#include "platform/service_provider.h"
#include "platform/shell_browser.h"

namespace {

constexpr char16_t kDialogClass[] = u"#32770";
constexpr char16_t kEditClass[] = u"Edit";

LRESULT DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog's window class and the file-name box's, once per process.
void RegisterDialogClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW dialog{};
    dialog.lpfnWndProc = DialogProcedure;
    dialog.lpszClassName = kDialogClass;
    RegisterClassW(&dialog);
    WNDCLASSW edit{};
    edit.lpfnWndProc = DefWindowProcW;
    edit.lpszClassName = kEditClass;
    RegisterClassW(&edit);
  });
}

std::u16string WindowText(HWND hwnd) {
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The names the file-name box holds: several in double quotation marks side by side, else
// the whole text as one.
std::vector<std::u16string> NamesIn(const std::u16string& text) {
  if (text.find(u'"') == std::u16string::npos) return {text};
  std::vector<std::u16string> names;
  for (size_t open = text.find(u'"'); open != std::u16string::npos;) {
    size_t close = text.find(u'"', open + 1);
    if (close == std::u16string::npos) break;
    if (close > open + 1) names.push_back(text.substr(open + 1, close - open - 1));
    open = text.find(u'"', close + 1);
  }
  return names;
}

class CommonFileDialog final : public IFileOpenDialog,
                               public IFileSaveDialog,
                               public IShellBrowser,
                               public IServiceProvider,
                               public ICommDlgBrowser,
                               public platform::IFileDialogControls {
 public:
  explicit CommonFileDialog(bool save) : save_(save), title_(save ? u"Save As" : u"Open") {}

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IModalWindow || riid == IID_IFileDialog) {
      *ppv = Dialog();
    } else if (riid == IID_IFileOpenDialog && !save_) {
      *ppv = static_cast<IFileOpenDialog*>(this);
    } else if (riid == IID_IFileSaveDialog && save_) {
      *ppv = static_cast<IFileSaveDialog*>(this);
    } else if (riid == IID_IOleWindow || riid == IID_IShellBrowser) {
      *ppv = static_cast<IShellBrowser*>(this);
    } else if (riid == IID_IServiceProvider) {
      *ppv = static_cast<IServiceProvider*>(this);
    } else if (riid == IID_ICommDlgBrowser) {
      *ppv = static_cast<ICommDlgBrowser*>(this);
    } else if (riid == platform::IID_IFileDialogControls) {
      *ppv = static_cast<platform::IFileDialogControls*>(this);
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

  // IModalWindow
  HRESULT Show(HWND) override {
    if (window_ == nullptr) return E_UNEXPECTED;  // the host opens it on a folder first
    MSG message;
    while (window_ != nullptr) {
      if (!GetMessageW(&message, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the pump that asked to quit
        CloseDialog(HRESULT_FROM_WIN32(ERROR_CANCELLED));
        break;
      }
      DispatchMessageW(&message);
    }
    return outcome_;
  }

  // IFileDialog
  HRESULT SetFileTypes(UINT, const COMDLG_FILTERSPEC*) override { return S_OK; }
  HRESULT SetFileTypeIndex(UINT) override { return S_OK; }
  HRESULT GetFileTypeIndex(UINT* piFileType) override {
    if (piFileType == nullptr) return E_POINTER;
    *piFileType = 1;
    return S_OK;
  }
  HRESULT Advise(IFileDialogEvents* pfde, DWORD* pdwCookie) override {
    if (pfde == nullptr || pdwCookie == nullptr) return E_INVALIDARG;
    *pdwCookie = next_cookie_++;
    sinks_.emplace(*pdwCookie, ComPtr<IFileDialogEvents>(pfde));
    return S_OK;
  }
  HRESULT Unadvise(DWORD dwCookie) override {
    return sinks_.erase(dwCookie) != 0 ? S_OK : E_INVALIDARG;
  }
  HRESULT SetOptions(DWORD fos) override {
    options_ = fos;
    return S_OK;
  }
  HRESULT GetOptions(DWORD* pfos) override {
    if (pfos == nullptr) return E_POINTER;
    *pfos = options_;
    return S_OK;
  }
  // The folder is given to IFileDialogControls::Open, with what an item cannot say here.
  HRESULT SetDefaultFolder(IShellItem*) override { return E_NOTIMPL; }
  HRESULT SetFolder(IShellItem*) override { return E_NOTIMPL; }
  HRESULT GetFolder(IShellItem** ppsi) override { return NoItem(ppsi); }
  HRESULT GetCurrentSelection(IShellItem** ppsi) override { return NoItem(ppsi); }
  HRESULT SetFileName(LPCWSTR pszName) override { return TypeFileName(pszName); }
  HRESULT GetFileName(LPWSTR* pszName) override {
    if (pszName == nullptr) return E_POINTER;
    return SHStrDupW(FileNameText().c_str(), pszName);
  }
  HRESULT SetTitle(LPCWSTR pszTitle) override {
    title_ = pszTitle != nullptr ? pszTitle : u"";
    if (window_ != nullptr) SetWindowTextW(window_, title_.c_str());
    return S_OK;
  }
  HRESULT SetOkButtonLabel(LPCWSTR) override { return S_OK; }
  HRESULT SetFileNameLabel(LPCWSTR) override { return S_OK; }
  HRESULT GetResult(IShellItem** ppsi) override {
    if (ppsi == nullptr) return E_POINTER;
    *ppsi = nullptr;
    if (results_.empty()) return E_UNEXPECTED;
    *ppsi = results_.front().Get();
    (*ppsi)->AddRef();
    return S_OK;
  }
  HRESULT AddPlace(IShellItem*, FDAP) override { return S_OK; }
  HRESULT SetDefaultExtension(LPCWSTR) override { return S_OK; }
  HRESULT Close(HRESULT hr) override {
    CloseDialog(hr);
    return S_OK;
  }
  HRESULT SetClientGuid(REFGUID) override { return S_OK; }
  HRESULT ClearClientData() override { return S_OK; }
  HRESULT SetFilter(IShellItemFilter*) override { return S_OK; }

  // IFileOpenDialog
  HRESULT GetResults(IShellItemArray** ppenum) override {
    if (ppenum == nullptr) return E_POINTER;
    *ppenum = nullptr;
    if (results_.empty()) return E_UNEXPECTED;
    return platform::CreateShellItemArray(results_, ppenum);
  }
  HRESULT GetSelectedItems(IShellItemArray** ppsai) override {
    if (ppsai == nullptr) return E_POINTER;
    *ppsai = nullptr;
    std::vector<ComPtr<IShellItem>> selected;
    HRESULT hr = SelectedFiles(selected);
    if (FAILED(hr)) return hr;
    return platform::CreateShellItemArray(selected, ppsai);
  }

  // IFileSaveDialog: no property store is collected here.
  HRESULT SetSaveAsItem(IShellItem*) override { return E_NOTIMPL; }
  HRESULT SetProperties(IUnknown*) override { return E_NOTIMPL; }
  HRESULT SetCollectedProperties(IPropertyDescriptionList*, BOOL) override { return E_NOTIMPL; }
  HRESULT GetProperties(IUnknown** ppStore) override {
    if (ppStore != nullptr) *ppStore = nullptr;
    return E_NOTIMPL;
  }
  HRESULT ApplyProperties(IShellItem*, IUnknown*, HWND, IUnknown*) override { return E_NOTIMPL; }

  // IOleWindow
  HRESULT GetWindow(HWND* phwnd) override {
    if (phwnd == nullptr) return E_POINTER;
    *phwnd = window_;
    return window_ != nullptr ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IShellBrowser: a frame without menus, toolbar or status bar.
  HRESULT InsertMenusSB(HMENU, OLEMENUGROUPWIDTHS*) override { return E_NOTIMPL; }
  HRESULT SetMenuSB(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
  HRESULT RemoveMenusSB(HMENU) override { return E_NOTIMPL; }
  HRESULT SetStatusTextSB(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT EnableModelessSB(BOOL) override { return S_OK; }
  HRESULT TranslateAcceleratorSB(MSG*, WORD) override { return S_FALSE; }
  HRESULT BrowseObject(PCUIDLIST_RELATIVE pidl, UINT) override {
    // A child ID of the current folder, as a view browses into a folder opened in it.
    if (pidl == nullptr || ILIsEmpty(pidl) || !ILIsEmpty(ILNext(pidl))) return E_INVALIDARG;
    return BrowseInto(pidl);
  }
  HRESULT GetViewStateStream(DWORD, IStream** ppStrm) override {
    if (ppStrm != nullptr) *ppStrm = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetControlWindow(UINT, HWND* phwnd) override {
    if (phwnd != nullptr) *phwnd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT SendControlMsg(UINT, UINT, WPARAM, LPARAM, LRESULT* pret) override {
    if (pret != nullptr) *pret = 0;
    return E_NOTIMPL;
  }
  HRESULT QueryActiveShellView(IShellView** ppshv) override { return GetCurrentView(ppshv); }
  HRESULT OnViewWindowActive(IShellView*) override { return S_OK; }
  HRESULT SetToolbarItems(TBBUTTON*, UINT, UINT) override { return E_NOTIMPL; }

  // IServiceProvider: the dialog itself is the common dialog's browser service.
  HRESULT QueryService(REFGUID guidService, REFIID riid, void** ppvObject) override {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (guidService != IID_ICommDlgBrowser && guidService != IID_IShellBrowser) {
      return E_NOINTERFACE;
    }
    return QueryInterface(riid, ppvObject);
  }

  // ICommDlgBrowser
  HRESULT OnDefaultCommand(IShellView*) override {
    PressOk();
    return S_OK;
  }
  HRESULT OnStateChange(IShellView*, ULONG) override {
    for (const auto& [cookie, sink] : Sinks()) sink->OnSelectionChange(Dialog());
    return S_OK;
  }
  HRESULT IncludeObject(IShellView*, PCUITEMID_CHILD) override { return S_OK; }

  // IFileDialogControls
  HRESULT Open(HWND owner, IShellFolder* folder, PCIDLIST_ABSOLUTE folder_list,
               LPCWSTR folder_path) override {
    if (folder == nullptr || folder_list == nullptr) return E_INVALIDARG;
    if (window_ != nullptr || closed_) return E_UNEXPECTED;
    RegisterDialogClasses();
    window_ = CreateWindowExW(0, kDialogClass, title_.c_str(), WS_POPUP, 0, 0, 0, 0, owner,
                              nullptr, nullptr, nullptr);
    if (window_ == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    file_name_box_ = CreateWindowExW(0, kEditClass, pending_file_name_.c_str(), WS_CHILD, 0, 0, 0, 0,
                                     window_, reinterpret_cast<HMENU>(cmb13), nullptr, nullptr);
    std::unique_ptr<ITEMIDLIST> list(ILClone(folder_list));
    if (file_name_box_ == nullptr || !list) {
      CloseDialog(E_OUTOFMEMORY);
      return E_OUTOFMEMORY;
    }
    HRESULT hr = ShowFolder(ComPtr<IShellFolder>(folder), std::move(list),
                            folder_path != nullptr ? folder_path : u"");
    if (FAILED(hr)) CloseDialog(hr);
    return hr;
  }

  HRESULT BrowseInto(PCUITEMID_CHILD child) override {
    if (window_ == nullptr) return E_UNEXPECTED;
    if (child == nullptr) return E_INVALIDARG;
    ComPtr<IShellFolder> folder;
    HRESULT hr = folder_->BindToObject(child, nullptr, IID_PPV_ARGS(folder.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return hr;
    std::unique_ptr<ITEMIDLIST> list(ILCombine(folder_list_.get(), child));
    if (!list) return E_OUTOFMEMORY;
    std::u16string path;
    SFGAOF attributes = SFGAO_FILESYSTEM;
    if (SUCCEEDED(folder_->GetAttributesOf(1, &child, &attributes)) &&
        (attributes & SFGAO_FILESYSTEM) != 0) {
      path = DisplayName(folder_.Get(), child, SHGDN_FORPARSING);
    }
    return ShowFolder(std::move(folder), std::move(list), std::move(path));
  }

  HRESULT GetCurrentView(IShellView** view) override {
    if (view == nullptr) return E_POINTER;
    *view = view_.Get();
    if (*view == nullptr) return E_UNEXPECTED;
    (*view)->AddRef();
    return S_OK;
  }

  HRESULT TypeFileName(LPCWSTR text) override {
    pending_file_name_ = text != nullptr ? text : u"";
    if (file_name_box_ != nullptr) SetWindowTextW(file_name_box_, pending_file_name_.c_str());
    return S_OK;
  }

  HRESULT SelectItem(PCUITEMID_CHILD child, BOOL add) override {
    if (!view_) return E_UNEXPECTED;
    HRESULT hr = view_->SelectItem(child, SVSI_SELECT | (add ? 0 : SVSI_DESELECTOTHERS));
    if (SUCCEEDED(hr)) OnStateChange(view_.Get(), 0);
    return hr;
  }

  HRESULT PressOk() override {
    if (window_ == nullptr) return E_UNEXPECTED;
    ok_outcome_ = S_FALSE;
    SendMessageW(window_, WM_COMMAND, IDOK, 0);
    return ok_outcome_;
  }

  HRESULT PressCancel() override {
    if (window_ == nullptr) return E_UNEXPECTED;
    SendMessageW(window_, WM_COMMAND, IDCANCEL, 0);
    return S_OK;
  }

  // The dialog window's answers; called through its procedure.
  LRESULT OnMessage(UINT message, WPARAM wParam) {
    if (message == CWM_GETISHELLBROWSER) {
      return reinterpret_cast<LRESULT>(static_cast<IShellBrowser*>(this));
    }
    if (message != WM_COMMAND) return 0;
    if ((wParam & 0xFFFF) == IDOK) ok_outcome_ = Accept();
    if ((wParam & 0xFFFF) == IDCANCEL) CloseDialog(HRESULT_FROM_WIN32(ERROR_CANCELLED));
    return 0;
  }

 private:
  ~CommonFileDialog() override { CloseDialog(HRESULT_FROM_WIN32(ERROR_CANCELLED)); }

  IFileDialog* Dialog() {
    return save_ ? static_cast<IFileDialog*>(static_cast<IFileSaveDialog*>(this))
                 : static_cast<IFileDialog*>(static_cast<IFileOpenDialog*>(this));
  }

  static HRESULT NoItem(IShellItem** ppsi) {
    if (ppsi != nullptr) *ppsi = nullptr;
    return E_NOTIMPL;
  }

  static std::u16string DisplayName(IShellFolder* folder, PCUITEMID_CHILD child, SHGDNF flags) {
    STRRET name{};
    LPWSTR text = nullptr;
    if (FAILED(folder->GetDisplayNameOf(child, flags, &name)) ||
        FAILED(StrRetToStrW(&name, child, &text))) {
      return {};
    }
    std::u16string copy(text);
    CoTaskMemFree(text);
    return copy;
  }

  // A copy, so that a sink may advise or unadvise while it is told.
  std::map<DWORD, ComPtr<IFileDialogEvents>> Sinks() const { return sinks_; }

  std::u16string FileNameText() const {
    return file_name_box_ != nullptr ? WindowText(file_name_box_) : pending_file_name_;
  }

  // Replaces the current folder and its view.
  HRESULT ShowFolder(ComPtr<IShellFolder> folder, std::unique_ptr<ITEMIDLIST> list,
                     std::u16string path) {
    ComPtr<IShellView> view;
    HRESULT hr = folder->CreateViewObject(window_, IID_PPV_ARGS(view.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return hr;
    if (view_) view_->DestroyViewWindow();
    view_.Reset();
    const FOLDERSETTINGS settings{FVM_DETAILS, 0};
    HWND view_window = nullptr;
    hr = view->CreateViewWindow(nullptr, &settings, this, nullptr, &view_window);
    if (FAILED(hr)) return hr;
    view_ = std::move(view);
    folder_ = std::move(folder);
    folder_list_ = std::move(list);
    folder_path_ = std::move(path);
    for (const auto& [cookie, sink] : Sinks()) sink->OnFolderChange(Dialog());
    return S_OK;
  }

  HRESULT SelectedFiles(std::vector<ComPtr<IShellItem>>& items) {
    ComPtr<platform::IShellViewContents> contents;
    if (!view_ || FAILED(view_.As(&contents))) return E_UNEXPECTED;
    UINT count = 0;
    HRESULT hr = contents->GetItemCount(&count);
    if (FAILED(hr)) return hr;
    for (UINT i = 0; i < count; ++i) {
      BOOL selected = FALSE;
      PITEMID_CHILD id = nullptr;
      if (FAILED(contents->IsItemSelected(i, &selected)) || !selected ||
          FAILED(contents->GetItem(i, &id, nullptr, nullptr))) {
        continue;
      }
      const std::unique_ptr<ITEMIDLIST> owned(id);
      ComPtr<IShellItem> item;
      hr = SHCreateItemWithParent(folder_list_.get(), folder_.Get(), id,
                                  IID_PPV_ARGS(item.ReleaseAndGetAddressOf()));
      if (FAILED(hr)) return hr;
      items.push_back(std::move(item));
    }
    return S_OK;
  }

  // The item the file-name box's `name` names: the current folder's child of that name, or
  // in a Save dialog a new file of that name; null when there is none.
  ComPtr<IShellItem> ItemNamed(const std::u16string& name) {
    std::u16string parsed = name;
    PIDLIST_RELATIVE id = nullptr;
    ComPtr<IShellItem> item;
    if (SUCCEEDED(folder_->ParseDisplayName(window_, nullptr, parsed.data(), nullptr, &id,
                                            nullptr))) {
      const std::unique_ptr<ITEMIDLIST> owned(id);
      if (ILIsEmpty(ILNext(id))) {
        SHCreateItemWithParent(folder_list_.get(), folder_.Get(), id,
                               IID_PPV_ARGS(item.ReleaseAndGetAddressOf()));
      }
      return item;
    }
    if (save_ && !folder_path_.empty()) {
      platform::CreateNewFileItem(folder_list_.get(), folder_.Get(), name.c_str(),
                                  (folder_path_ + u"\\" + name).c_str(),
                                  item.ReleaseAndGetAddressOf());
    }
    return item;
  }

  // OK: the results the box or the selection name, each sink's consent, then closing.
  HRESULT Accept() {
    std::vector<ComPtr<IShellItem>> chosen;
    const std::u16string text = FileNameText();
    if (!text.empty()) {
      for (const std::u16string& name : NamesIn(text)) {
        ComPtr<IShellItem> item = ItemNamed(name);
        if (!item) return S_FALSE;  // no such file here
        chosen.push_back(std::move(item));
      }
    } else if (FAILED(SelectedFiles(chosen))) {
      return S_FALSE;
    }
    if (chosen.empty()) return S_FALSE;
    if (chosen.size() == 1 && (options_ & FOS_PICKFOLDERS) == 0 && OpensAsFolder(*chosen[0].Get())) {
      return S_FALSE;
    }
    results_ = std::move(chosen);
    for (const auto& [cookie, sink] : Sinks()) {
      if (sink->OnFileOk(Dialog()) != S_OK) {
        results_.clear();
        return S_FALSE;
      }
    }
    CloseDialog(S_OK);
    return S_OK;
  }

  // A folder chosen is browsed into, as the dialog does.
  bool OpensAsFolder(IShellItem& item) {
    SFGAOF attributes = 0;
    if (FAILED(item.GetAttributes(SFGAO_FOLDER, &attributes)) ||
        (attributes & SFGAO_FOLDER) == 0) {
      return false;
    }
    ComPtr<IParentAndItem> parent_and_item;
    PITEMID_CHILD child = nullptr;
    if (FAILED(item.QueryInterface(IID_PPV_ARGS(parent_and_item.ReleaseAndGetAddressOf()))) ||
        FAILED(parent_and_item->GetParentAndItem(nullptr, nullptr, &child)) || child == nullptr) {
      return false;
    }
    const std::unique_ptr<ITEMIDLIST> owned(child);
    BrowseInto(child);
    return true;
  }

  void CloseDialog(HRESULT outcome) {
    if (closed_) return;
    closed_ = true;
    outcome_ = outcome;
    if (view_) view_->DestroyViewWindow();
    view_.Reset();
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    window_ = nullptr;
    file_name_box_ = nullptr;
  }

  std::atomic<ULONG> references_ = 1;
  const bool save_;
  std::u16string title_;
  std::u16string pending_file_name_;  // the box's text before it exists
  DWORD options_ = 0;
  std::map<DWORD, ComPtr<IFileDialogEvents>> sinks_;
  DWORD next_cookie_ = 1;
  HWND window_ = nullptr;
  HWND file_name_box_ = nullptr;
  ComPtr<IShellFolder> folder_;
  std::unique_ptr<ITEMIDLIST> folder_list_;
  std::u16string folder_path_;
  ComPtr<IShellView> view_;
  std::vector<ComPtr<IShellItem>> results_;
  HRESULT ok_outcome_ = S_FALSE;
  bool closed_ = false;
  HRESULT outcome_ = HRESULT_FROM_WIN32(ERROR_CANCELLED);
};

LRESULT DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* dialog = reinterpret_cast<CommonFileDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (dialog == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return dialog->OnMessage(message, wParam);
}

// A new dialog, queried for riid into *ppv (cleared on entry); E_OUTOFMEMORY.
HRESULT CreateDialog(bool save, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  auto* dialog = new (std::nothrow) CommonFileDialog(save);
  if (dialog == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = dialog->QueryInterface(riid, ppv);
  dialog->Release();
  return hr;
}

}  // namespace

namespace platform {

HRESULT CreateFileOpenDialog(REFIID riid, void** ppv) {
  return CreateDialog(false, riid, ppv);
}

HRESULT CreateFileSaveDialog(REFIID riid, void** ppv) {
  return CreateDialog(true, riid, ppv);
}

}  // namespace platform
