/*
 * Carries out a file manager's actions on the hosted namespace: showing a context menu, running a
 * command, renaming an item and making a folder. Each action builds a Workbench, which opens the
 * folder's view, selects the named items and then starts listening for change notifications; its
 * context menu must be filled before a command is invoked. Results are copied into plain
 * structures while the workbench lives. The actions that change something let it go first and then
 * list the folder again through the session, so the listing comes from outside the view that was
 * used.
 */
#include "emulator/shell_actions.h"

#include <memory>

#include "platform/change_notify.h"
#include "platform/com_memory.h"
#include "platform/context_menu.h"
#include "platform/errors.h"
#include "platform/menu.h"
#include "platform/shell_view.h"
#include "platform/text.h"

namespace emulator {
namespace {

// The command ids a file manager reserves for a context menu.
constexpr UINT kFirstCommandId = 1;
// The highest id still fits in a WORD, which Invoke relies on when it passes an offset in place of
// a verb.
constexpr UINT kLastCommandId = 0x7FFF;
// The message the shell posts for each notification on the folder.
constexpr UINT kNotifyMessage = WM_USER + 0x51;

constexpr char16_t kNewFolderVerb[] = u"NewFolder";

std::u16string Quoted(std::u16string_view name) {
  return u"\"" + std::u16string(name) + u"\"";
}

// Takes over a string allocated with CoTaskMemAlloc: copies it and frees it, so the caller must
// not touch the pointer again. Null gives an empty string.
std::u16string TakeString(LPWSTR text) {
  std::u16string copy = text != nullptr ? text : u"";
  CoTaskMemFree(text);
  return copy;
}

// The caption a user reads: each '&' that marks an access key left out, "&&" read as "&".
std::u16string Readable(std::u16string_view caption) {
  std::u16string text;
  for (size_t i = 0; i < caption.size(); ++i) {
    // Steps over the '&' and lets the next character through whatever it is: "&Open" becomes
    // "Open", and "A && B" becomes "A & B". A lone '&' at the end is dropped, and the break keeps
    // the index inside the caption.
    if (caption[i] == u'&' && ++i == caption.size()) break;
    text += caption[i];
  }
  return text;
}

// Asks the handler for the verb or help text of one command. The cast is part of the interface,
// which takes a char pointer even for the wide types; the size is in characters. A handler that
// has no such text fails the call, which reads as empty.
std::u16string CommandString(IContextMenu& menu, UINT offset, UINT type) {
  WCHAR text[300] = {};
  if (FAILED(menu.GetCommandString(offset, type, nullptr, reinterpret_cast<char*>(text), 300)))
    return {};
  return text;
}

// The entries of `menu` and its submenus as they are shown.
void ReadMenu(HMENU menu, IContextMenu& handler, std::vector<MenuEntryShown>& entries) {
  // A count of -1, the answer for a menu that cannot be read, skips the loop because the counter
  // is signed.
  const int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_BITMAP;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) continue;
    MenuEntryShown entry;
    WCHAR caption[300];
    // The returned length bounds the copy, so the buffer needs no initial value: a length of 0
    // gives an empty caption.
    entry.caption.assign(
        caption, GetMenuStringW(menu, static_cast<UINT>(position), caption, 300, MF_BYPOSITION));
    // The handler counts its commands from 0 while the menu's ids start at kFirstCommandId: id 5
    // is offset 4. GetCommandString and InvokeCommand both take the offset.
    entry.offset = info.wID - kFirstCommandId;
    entry.verb = CommandString(handler, entry.offset, GCS_VERBW);
    entry.help = CommandString(handler, entry.offset, GCS_HELPTEXTW);
    entry.separator = (info.fType & MFT_SEPARATOR) != 0;
    entry.radio = (info.fType & MFT_RADIOCHECK) != 0;
    entry.bar_break = (info.fType & MFT_MENUBARBREAK) != 0;
    entry.is_default = (info.fState & MFS_DEFAULT) != 0;
    entry.disabled = (info.fState & MFS_DISABLED) != 0;
    entry.checked = (info.fState & MFS_CHECKED) != 0;
    entry.bitmap = info.hbmpUnchecked != nullptr || info.hbmpItem != nullptr;
    // Submenus are read into the entry itself, so the result has the same tree shape as the menu.
    if (info.hSubMenu != nullptr) ReadMenu(info.hSubMenu, handler, entry.submenu);
    entries.push_back(std::move(entry));
  }
}

// The entry a choice names, at any depth; null for none.
const MenuEntryShown* Find(const std::vector<MenuEntryShown>& entries, const MenuChoice& choice) {
  // Searches in menu order, going down into a submenu before the next sibling, so the first of
  // several matches wins. The pointer returned points into `entries`, which must stay unchanged
  // while it is used.
  for (const MenuEntryShown& entry : entries) {
    // Separators and entries that open a submenu cannot be chosen. When a choice has both a verb
    // and a caption, either one is enough; the caption is compared without its access-key marks.
    if (!entry.separator && entry.submenu.empty() &&
        ((choice.verb && entry.verb == *choice.verb) ||
         (choice.caption && Readable(entry.caption) == *choice.caption))) {
      return &entry;
    }
    if (const MenuEntryShown* below = Find(entry.submenu, choice)) return below;
  }
  return nullptr;
}

// A folder's view opened as the file manager opens it, with items selected and the folder
// watched for notifications, all undone when it goes.
class Workbench {
 public:
  explicit Workbench(ShellSession& session) : session_(session) {}
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;
  // The registration goes before the window its messages are posted to. Each part is tested
  // because Open may have stopped at any step.
  ~Workbench() {
    if (registration_ != 0) SHChangeNotifyDeregister(registration_);
    if (listener_ != nullptr) DestroyWindow(listener_);
    if (view_) view_->DestroyViewWindow();
  }

  // Meant to be called once on a workbench, as selected items are added to those already held.
  // When a step fails, the destructor undoes the steps before it.
  Failure Open(const ItemPath& path, const std::vector<std::u16string>& names) {
    path_ = path;
    Failure failure = session_.OpenFolder(path, folder_);
    if (failure) return failure;
    const std::u16string where = FormatItemPath(path);
    HRESULT hr = folder_->CreateViewObject(
        session_.frame(), IID_IShellView, reinterpret_cast<void**>(view_.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return Failure(hr, where + u" gave no view", "IShellFolder::CreateViewObject");
    FOLDERSETTINGS settings{FVM_DETAILS, 0};
    HWND window = nullptr;
    hr = view_->CreateViewWindow(nullptr, &settings, nullptr, nullptr, &window);
    if (FAILED(hr)) {
      // Without a view window there is nothing to destroy, so the view is let go here and the
      // destructor skips DestroyViewWindow.
      view_.Reset();
      return Failure(hr, u"the view of " + where + u" could not list it",
                     "IShellView::CreateViewWindow");
    }
    for (const std::u16string& name : names) {
      std::unique_ptr<ITEMIDLIST> id;
      failure = session_.FindChild(folder_.Get(), path, name, id);
      if (failure) return failure;
      view_->SelectItem(id.get(), SVSI_SELECT);
      // Kept beyond the selection because selected() hands these IDs out later, for SetNameOf;
      // they stand in the order of `names`.
      selected_.push_back(std::move(id));
    }
    // Last, once the view has listed the folder and the selection is made, so a failed Open never
    // registers a listener.
    Listen();
    return {};
  }

  IShellFolder& folder() { return *folder_.Get(); }
  IShellView& view() { return *view_.Get(); }
  PCUITEMID_CHILD selected(size_t i) const { return selected_[i].get(); }

  // The context menu of the selection, or of the background without one, filled into a popup
  // menu as the file manager asks for it; `shown` is what it shows.
  Failure ContextMenu(MenuShown& shown) {
    // The handler is kept as a member because a command must later go to the same object that
    // filled the menu; handler() may be used only after this succeeded.
    const HRESULT hr = view_->GetItemObject(
        selected_.empty() ? SVGIO_BACKGROUND : SVGIO_SELECTION, IID_IContextMenu,
        reinterpret_cast<void**>(handler_.ReleaseAndGetAddressOf()));
    if (FAILED(hr))
      return Failure(hr, FormatItemPath(path_) + u" gave no context menu",
                     "IShellView::GetItemObject");
    const HRESULT query = handler_->QueryContextMenu(menu_.get(), 0, kFirstCommandId,
                                                     kLastCommandId, CMF_NORMAL | CMF_CANRENAME);
    // A successful QueryContextMenu returns a number derived from the ids it used, not plain S_OK,
    // so a success is evened out here and only a failure code is kept.
    shown.query_result = SUCCEEDED(query) ? S_OK : query;
    ReadMenu(menu_.get(), *handler_.Get(), shown.entries);
    // A handler that failed after adding entries still has a menu to show, with the failure in
    // query_result; only a failure with nothing to show is an error.
    if (FAILED(query) && shown.entries.empty())
      return Failure(query, u"the context menu of " + FormatItemPath(path_) + u" could not be made",
                     "IContextMenu::QueryContextMenu");
    return {};
  }
  IContextMenu& handler() { return *handler_.Get(); }

  // What the shell announced on the folder since it was opened.
  std::vector<Announcement> Announced() {
    std::vector<Announcement> announced;
    MSG message;
    // Drains the notifications that have arrived without waiting for more. The test for a window
    // matters: with a null window, PeekMessageW would take messages of this thread's other
    // windows.
    while (listener_ != nullptr &&
           PeekMessageW(&message, listener_, kNotifyMessage, kNotifyMessage, PM_REMOVE)) {
      PIDLIST_ABSOLUTE* lists = nullptr;
      LONG event = 0;
      HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(message.wParam),
                                              static_cast<DWORD>(message.lParam), &lists, &event);
      if (lock == nullptr) continue;
      // The lists belong to the lock, so they are turned into paths before it is released. An
      // event about a single item has a null second list, which gives an empty path.
      announced.push_back({event, PathOf(lists[0]), PathOf(lists[1])});
      SHChangeNotification_Unlock(lock);
    }
    return announced;
  }

  // The name the view opened for editing, and that item's ID.
  std::optional<std::u16string> Edited(std::unique_ptr<ITEMIDLIST>* id) {
    ComPtr<platform::IShellViewContents> contents;
    UINT index = 0;
    // Compares with S_OK and not with SUCCEEDED, so a success code such as S_FALSE counts as no
    // item being edited.
    if (FAILED(view_.As(&contents)) || contents->GetEditedItem(&index) != S_OK) return std::nullopt;
    PITEMID_CHILD edited = nullptr;
    LPWSTR name = nullptr;
    if (FAILED(contents->GetItem(index, &edited, &name, nullptr))) return std::nullopt;
    // Owned at once, so the ID is released when the caller passes no place for it, as Execute
    // does.
    std::unique_ptr<ITEMIDLIST> owned(edited);
    if (id != nullptr) *id = std::move(owned);
    return TakeString(name);
  }

 private:
  // Watches the folder and everything below it, from every source, as a file manager does.
  void Listen() {
    ComPtr<IPersistFolder2> persist;
    PIDLIST_ABSOLUTE absolute = nullptr;
    // A folder that cannot tell its own location goes unwatched: the action still runs, and
    // Announced gives an empty list.
    if (FAILED(folder_.As(&persist)) || FAILED(persist->GetCurFolder(&absolute))) return;
    const std::unique_ptr<ITEMIDLIST> owned(absolute);
    listener_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                nullptr);
    // TRUE includes everything below the folder. The list is freed when this function returns, so
    // it is needed only for the registration call.
    const SHChangeNotifyEntry entry{absolute, TRUE};
    registration_ = SHChangeNotifyRegister(
        listener_, SHCNRF_InterruptLevel | SHCNRF_ShellLevel | SHCNRF_NewDelivery, SHCNE_ALLEVENTS,
        kNotifyMessage, 1, &entry);
  }

  // The path of an absolute list below the namespace's junction, named from its records.
  std::u16string PathOf(PCIDLIST_ABSOLUTE list) const {
    if (list == nullptr) return {};
    std::u16string path;
    // The first ID, the junction, is skipped: a list of junction, Docs and a.txt gives
    // "/Docs/a.txt". The junction alone, or an empty list, gives "/".
    for (PCUIDLIST_RELATIVE id = ILIsEmpty(list) ? list : ILNext(list); !ILIsEmpty(id);
         id = ILNext(id)) {
      // An ID that cannot be decoded becomes "?", so the rest of the path keeps its depth.
      const std::optional<ItemRecord> record = session_.decoder().Decode(id);
      path += u"/" + (record ? record->name : u"?");
    }
    return path.empty() ? u"/" : path;
  }

  struct MenuDestroyer {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
  };

  ShellSession& session_;
  ItemPath path_;
  std::unique_ptr<HMENU__, MenuDestroyer> menu_{CreatePopupMenu()};
  ComPtr<IContextMenu> handler_;
  ComPtr<IShellFolder> folder_;
  ComPtr<IShellView> view_;
  std::vector<std::unique_ptr<ITEMIDLIST>> selected_;
  HWND listener_ = nullptr;
  ULONG registration_ = 0;
};

// Runs a command by its menu offset when an entry is given, otherwise by its verb. With an entry
// the verb is not used at all, not even for the failure's text, which then has the entry's
// caption.
Failure Invoke(IContextMenu& handler, HWND owner, const MenuEntryShown* entry,
               const std::u16string& verb) {
  const std::string ansi = platform::Utf16ToAnsi(verb);
  CMINVOKECOMMANDINFOEX info{};
  info.cbSize = sizeof(info);
  // Tells the handler that the structure is the extended one with wide fields, so that it may read
  // lpVerbW; the ANSI verb is there for handlers that do not.
  info.fMask = CMIC_MASK_UNICODE;
  info.hwnd = owner;
  info.nShow = SW_SHOWNORMAL;
  if (entry != nullptr) {
    // InvokeCommand takes a value whose high word is zero as an offset and anything else as a
    // pointer to a verb.
    info.lpVerb = MAKEINTRESOURCEA(static_cast<WORD>(entry->offset));
  } else {
    info.lpVerb = ansi.c_str();
    info.lpVerbW = verb.c_str();
  }
  const HRESULT hr = handler.InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info));
  if (FAILED(hr))
    return Failure(hr,
                   u"the command " + Quoted(entry ? Readable(entry->caption) : verb) + u" failed",
                   "IContextMenu::InvokeCommand");
  return {};
}

}  // namespace

// Splits paths such as /Docs/a and /Docs/b into the folder /Docs and the names a and b. No paths
// at all succeed with an empty folder path and no names. On a failure the outputs may be partly
// filled.
Failure SplitSelection(const std::vector<ItemPath>& paths, ItemPath& folder,
                       std::vector<std::u16string>& names) {
  names.clear();
  folder.clear();
  for (const ItemPath& path : paths) {
    if (path.empty()) return Failure(E_INVALIDARG, u"the namespace root is no item of a folder");
    const ItemPath parent(path.begin(), path.end() - 1);
    // No names yet means this is the first path, which sets the folder that the others must match.
    if (names.empty()) {
      folder = parent;
    } else if (parent != folder) {
      return Failure(E_INVALIDARG, FormatItemPath(path) + u" is not in " + FormatItemPath(folder) +
                                       u": a selection is of one folder");
    }
    names.push_back(path.back());
  }
  return {};
}

// The entries are copies, so they remain valid after the workbench and its menu are gone.
Failure ShellActions::Menu(const ItemPath& folder, const std::vector<std::u16string>& names,
                           MenuShown& menu) {
  menu = {};
  Workbench bench(session_);
  if (Failure failure = bench.Open(folder, names)) return failure;
  return bench.ContextMenu(menu);
}

Failure ShellActions::Execute(const ItemPath& folder, const std::vector<std::u16string>& names,
                              const MenuChoice& choice, ActionOutcome& outcome) {
  outcome = {};
  {
    // The inner block ends the workbench, and with it the view and the listener, before the folder
    // is listed again.
    Workbench bench(session_);
    if (Failure failure = bench.Open(folder, names)) return failure;
    MenuShown shown;
    if (Failure failure = bench.ContextMenu(shown)) return failure;
    const MenuEntryShown* entry = Find(shown.entries, choice);
    // A caption has to be found in the menu, but a verb may be missing from it: handlers accept
    // verbs they do not list, so it is passed on as it is.
    if (entry == nullptr && !choice.verb) {
      return Failure(HRESULT_FROM_WIN32(ERROR_NOT_FOUND),
                     u"the menu has no entry " + Quoted(choice.caption.value_or(u"")));
    }
    // Checked here because InvokeCommand goes straight to the handler, without the menu that would
    // keep a user from choosing a disabled entry.
    if (entry != nullptr && entry->disabled)
      return Failure(E_ACCESSDENIED,
                     u"the entry " + Quoted(Readable(entry->caption)) + u" is disabled");
    if (Failure failure = Invoke(bench.handler(), session_.frame(), entry,
                                 choice.verb.value_or(std::u16string())))
      return failure;
    // Set before the folder is listed, so a failure of that listing still leaves a record that the
    // command ran.
    outcome.done = true;
    outcome.announced = bench.Announced();
    // Must be read while the view is open, since the edit state belongs to it.
    outcome.edited = bench.Edited(nullptr);
  }
  return session_.List(folder, outcome.after);
}

Failure ShellActions::Rename(const ItemPath& path, const std::u16string& new_name,
                             ActionOutcome& outcome) {
  outcome = {};
  if (path.empty()) return Failure(E_INVALIDARG, u"the namespace root is no item of a folder");
  const ItemPath folder(path.begin(), path.end() - 1);
  {
    Workbench bench(session_);
    // Exactly one item is selected, which makes selected(0) below valid.
    if (Failure failure = bench.Open(folder, {path.back()})) return failure;
    PITEMID_CHILD renamed = nullptr;
    const HRESULT hr =
        bench.folder().SetNameOf(session_.frame(), bench.selected(0), new_name.c_str(),
                                 SHGDN_INFOLDER | SHGDN_FOREDITING, &renamed);
    // The item's new ID is not needed, as the folder is listed afresh below; freeing is harmless
    // when the call failed and left null.
    CoTaskMemFree(renamed);
    if (FAILED(hr))
      return Failure(hr,
                     u"the namespace kept the name of " + FormatItemPath(path) + u": it refused " +
                         Quoted(new_name),
                     "IShellFolder::SetNameOf");
    outcome.done = true;
    outcome.announced = bench.Announced();
  }
  return session_.List(folder, outcome.after);
}

// Creates the folder by its verb, then gives it `name` in a second step. If that name is refused,
// the call does not fail for it: `done` is false, `edited` holds the name the folder was made
// with, and the listing still follows.
Failure ShellActions::MakeFolder(const ItemPath& folder, const std::optional<std::u16string>& name,
                                 ActionOutcome& outcome) {
  outcome = {};
  {
    Workbench bench(session_);
    if (Failure failure = bench.Open(folder, {})) return failure;
    MenuShown shown;
    if (Failure failure = bench.ContextMenu(shown)) return failure;
    // The shell's own command, which the namespace knows by its verb.
    if (Failure failure = Invoke(bench.handler(), session_.frame(), nullptr, kNewFolderVerb))
      return failure;
    std::unique_ptr<ITEMIDLIST> id;
    // The new item is recognised as the one the view has opened for editing; its ID is what the
    // rename below works on.
    outcome.edited = bench.Edited(&id);
    if (!outcome.edited) return Failure(E_FAIL, FormatItemPath(folder) + u" made no new folder");
    // Without a name the work is complete here; with one, the result of the rename decides.
    outcome.done = !name;
    if (name) {
      PITEMID_CHILD renamed = nullptr;
      const HRESULT hr = bench.folder().SetNameOf(session_.frame(), id.get(), name->c_str(),
                                                  SHGDN_INFOLDER | SHGDN_FOREDITING, &renamed);
      CoTaskMemFree(renamed);
      outcome.done = SUCCEEDED(hr);
    }
    // Collected after the rename, so announcements from both steps can be among them.
    outcome.announced = bench.Announced();
  }
  return session_.List(folder, outcome.after);
}

}  // namespace emulator
