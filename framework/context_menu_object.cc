#include "framework/context_menu_object.h"

#include <string>
#include <utility>

#include "framework/hresult_guard.h"
#include "framework/module_state.h"
#include "framework/shell_menu.h"
#include "framework/verb_routing.h"
#include "platform/text.h"

namespace {

// The verb the shell passed as text, UTF-16 in the extended record when it says so; nullopt
// when it passed a command offset.
std::optional<std::u16string> VerbText(const CMINVOKECOMMANDINFO& info) {
  if ((info.fMask & CMIC_MASK_UNICODE) != 0 && info.cbSize >= sizeof(CMINVOKECOMMANDINFOEX)) {
    const auto& extended = reinterpret_cast<const CMINVOKECOMMANDINFOEX&>(info);
    if (extended.lpVerbW != nullptr && !IS_INTRESOURCE(extended.lpVerbW))
      return std::u16string(extended.lpVerbW);
  }
  if (IS_INTRESOURCE(info.lpVerb)) return std::nullopt;
  return platform::AnsiToUtf16(info.lpVerb);
}

// Copies `text` into the shell's buffer of `room` characters, cut to fit and terminated.
HRESULT CopyCommandString(const std::u16string& text, bool wide, char* buffer, UINT room) {
  if (buffer == nullptr || room == 0) return E_INVALIDARG;
  if (wide) {
    auto* out = reinterpret_cast<WCHAR*>(buffer);
    const std::size_t count = std::min<std::size_t>(text.size(), room - 1);
    text.copy(out, count);
    out[count] = u'\0';
    return S_OK;
  }
  const std::string ansi = platform::Utf16ToAnsi(text);
  const std::size_t count = std::min<std::size_t>(ansi.size(), room - 1);
  ansi.copy(buffer, count);
  buffer[count] = '\0';
  return S_OK;
}

class CNSEContextMenu final : public IContextMenu, private CModuleComObject {
 public:
  CNSEContextMenu(CNSEFolder* folder, std::vector<std::unique_ptr<CNSEItem>> items)
      : folder_(folder), items_(std::move(items)) {
    folder_->InternalAddRef();
  }

  // IUnknown

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IContextMenu) return E_NOINTERFACE;
    *ppv = static_cast<IContextMenu*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IContextMenu

  HRESULT QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                           UINT uFlags) override {
    if (!IsMenu(hmenu)) return E_INVALIDARG;
    return GuardedCall([&] {
      auto commands = std::make_unique<CShellMenuCommands>(idCmdFirst, idCmdLast, bitmaps_);
      CShellMenu menu(hmenu, *commands);
      CGetMenuitemsEventArgs args;
      args.Menu = &menu;
      args.Items = ItemList();
      args.Flags = uFlags;
      args.CommandIdsAvailable = commands->Available();
      args.Index = indexMenu;
      if ((uFlags & CMF_DEFAULTONLY) != 0) {
        folder_->GetMenuItemsDefault(args);
      } else {
        folder_->GetMenuItems(args);
      }
      const UINT used = commands->Used() + args.ExtraCommandIdsUsed;
      commands_ = std::move(commands);
      if (commands_->Exhausted()) return E_FAIL;
      return static_cast<HRESULT>(used & 0xFFFF);
    });
  }

  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* pici) override {
    if (pici == nullptr || pici->cbSize < sizeof(CMINVOKECOMMANDINFO)) return E_INVALIDARG;
    return GuardedCall([&] {
      CExecuteMenuitemsEventArgs args;
      args.Items = ItemList();
      args.Owner = pici->hwnd;
      args.ShowCommand = pici->nShow;
      args.Mask = pici->fMask;
      std::unique_ptr<CShellMenuItem> by_verb;
      if (std::optional<std::u16string> verb = VerbText(*pici)) {
        by_verb = std::make_unique<CShellMenuItem>(nullptr, 0, *verb, *verb, *verb);
        args.Item = by_verb.get();
      } else {
        args.Item = Entry(reinterpret_cast<std::uintptr_t>(pici->lpVerb));
        if (args.Item == nullptr) return E_INVALIDARG;
      }
      RouteMenuCommand(*folder_, args);
      return S_OK;
    });
  }

  HRESULT GetCommandString(UINT_PTR idCmd, UINT uType, UINT*, char* pszName, UINT cchMax) override {
    const CShellMenuItem* item = Entry(idCmd);
    const bool wide = (uType & GCS_UNICODE) != 0;
    switch (uType & ~GCS_UNICODE) {
      case GCS_VALIDATEA:
        return item != nullptr ? S_OK : S_FALSE;
      case GCS_VERBA:
      case GCS_HELPTEXTA:
        if (item == nullptr) return E_INVALIDARG;
        return GuardedCall([&] {
          const CString& text =
              (uType & ~GCS_UNICODE) == GCS_VERBA ? item->GetVerb() : item->GetHelpText();
          return CopyCommandString(text.Str(), wide, pszName, cchMax);
        });
      default:
        return E_INVALIDARG;
    }
  }

 private:
  ~CNSEContextMenu() override = default;

  CShellMenuItem* Entry(std::uintptr_t offset) const {
    if (!commands_ || offset > 0xFFFF) return nullptr;
    return commands_->ItemAt(static_cast<UINT>(offset));
  }

  CPtrList ItemList() const {
    CPtrList list;
    for (const std::unique_ptr<CNSEItem>& item : items_) list.AddTail(item.get());
    return list;
  }

  const std::unique_ptr<CNSEFolder> folder_;            // referenced
  const std::vector<std::unique_ptr<CNSEItem>> items_;  // referenced
  // Declared before the entries that show them: the bitmaps go last.
  CShellMenuBitmaps bitmaps_;
  std::unique_ptr<CShellMenuCommands> commands_;  // of the last QueryContextMenu
};

}  // namespace

HRESULT CreateContextMenuObject(CNSEFolder* folder, std::vector<std::unique_ptr<CNSEItem>> items,
                                REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (folder == nullptr) return E_INVALIDARG;
  for (const std::unique_ptr<CNSEItem>& item : items) {
    if (!item) return E_INVALIDARG;
  }
  return GuardedCall([&] {
    ComPtr<IContextMenu> menu;
    menu.Attach(new CNSEContextMenu(folder, std::move(items)));
    return menu->QueryInterface(riid, ppv);
  });
}
