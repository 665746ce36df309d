// Context menus: the service's entries, with every state and submenu, in the shell's menu.
#include <map>
#include <new>
#include <vector>

#include "folder/command_target.h"
#include "folder/folder.h"
#include "platform/context_menu.h"
#include "thumbnails/thumbnails.h"

namespace RuvuvOdorazazavOD {

namespace {

// The bitmaps of one menu's entries by their image bytes: a picture that many entries share
// (a folder's, say) is decoded once and shown by each. Null for bytes that do not decode.
using DecodedBitmaps = std::map<std::vector<BYTE>, HBITMAP>;

HBITMAP Decoded(const std::vector<BYTE>& image, DecodedBitmaps& decoded) {
  auto [found, added] = decoded.try_emplace(image, nullptr);
  if (added && FAILED(Thumbnails::DecodeThumbnail(image, &found->second))) found->second = nullptr;
  return found->second;
}

// The entry for one service entry of `menu`, with its states; null when the menu's command
// ids are used up.
CShellMenuItem* AddEntry(CShellMenu& menu, const IServer::GetMenuItemsMenu& entry, void* mark,
                         DecodedBitmaps& decoded) {
  CShellMenuItem* item = menu.AddItem(entry.Caption, entry.Verb, entry.HelpString);
  if (item == nullptr) return nullptr;
  item->SetBarBreak(entry.BarBreak);
  // Either flag shows the mark; a radio-checked entry shows it as a dot.
  item->SetChecked(entry.Checked || entry.RadioChecked);
  item->SetRadioCheck(entry.RadioChecked);
  item->SetDefault(entry.DefaultItem);
  item->SetEnabled(entry.Enabled);
  item->SetSeparator(entry.Separator);
  item->SetUserData(mark);
  // An image that does not decode leaves the entry without a bitmap, and nothing else changes.
  if (!entry.Bitmap.empty()) {
    if (const HBITMAP bitmap = Decoded(entry.Bitmap, decoded)) item->SetBitmap(bitmap);
  }
  return item;
}

}  // namespace

void COrvikTarnEZMFCFolder::GetMenuItems(CGetMenuitemsEventArgs& args) {
  // The shell asks again for extended verbs alone; the service's menu is already there.
  if (args.Flags == CMF_EXTENDEDVERBS || args.Menu == nullptr) return;
  try {
    CommandTarget target;
    if (FAILED(MakeCommandTarget(*this, args.Items, target))) return;
    IServer::GetMenuItemsResult result;
    if (Server::GetMenuItems(target.data_source, target.folder, target.children, args.Flags,
                             static_cast<int>(args.Index),
                             static_cast<int>(args.CommandIdsAvailable), result)
            .Failed()) {
      return;  // the menu stays as the shell handed it over
    }
    args.Menu->RemoveAllItems();
    for (const IServer::GetMenuItemsMenu& entry : result.Menu) AddMenuItem(*args.Menu, entry);
    menu_context_ = std::move(result.Context);
  } catch (const std::bad_alloc&) {
    // what was added stays; the shell shows it
  }
}

void COrvikTarnEZMFCFolder::GetMenuItemsDefault(CGetMenuitemsEventArgs& args) {
  GetMenuItems(args);
  CNSEFolder::GetMenuItemsDefault(args);
}

void COrvikTarnEZMFCFolder::AddMenuItem(CShellMenu& menu, const IServer::GetMenuItemsMenu& entry) {
  // Entries still to add, each with the menu it goes to; a submenu's entries are taken before
  // the entries after it, so the ids follow the menu's order at any depth, and a nesting of
  // any depth costs heap, not stack.
  struct Pending {
    CShellMenu* menu;
    const IServer::GetMenuItemsMenu* entry;
  };
  std::vector<std::unique_ptr<CShellMenu>> submenus;
  DecodedBitmaps decoded;
  std::vector<Pending> pending{{&menu, &entry}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    CShellMenuItem* item = AddEntry(*next.menu, *next.entry, &menu_context_, decoded);
    if (item == nullptr || next.entry->SubMenu.empty()) continue;
    std::unique_ptr<CShellMenu> submenu = next.menu->OpenSubMenu(*item);
    if (!submenu) continue;
    for (auto sub = next.entry->SubMenu.rbegin(); sub != next.entry->SubMenu.rend(); ++sub) {
      if (*sub) pending.push_back({submenu.get(), sub->get()});
    }
    submenus.push_back(std::move(submenu));
  }
}

}  // namespace RuvuvOdorazazavOD
