#include "platform/menu.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/errors.h"

namespace {

struct MenuEntry {
  UINT type = MFT_STRING;
  UINT state = MFS_ENABLED;
  UINT id = 0;
  HMENU submenu = nullptr;
  HBITMAP checked_bitmap = nullptr;
  HBITMAP unchecked_bitmap = nullptr;
  HBITMAP item_bitmap = nullptr;
  ULONG_PTR data = 0;
  std::u16string text;
};

using Entries = std::vector<MenuEntry>;

// Every menu of the process under one mutex; no call runs outside code while holding it.
struct MenuTable {
  std::mutex mutex;
  std::unordered_map<HMENU, Entries> menus;
  std::uintptr_t next_handle = 0x20000;  // handle values stay within 32 bits
};

MenuTable& Table() {
  static MenuTable table;
  return table;
}

Entries* Find(MenuTable& table, HMENU menu) {
  auto it = table.menus.find(menu);
  return it == table.menus.end() ? nullptr : &it->second;
}

// Where an item is: a position in `menu`, or a command id searched in `menu` and then,
// breadth first, in its submenus. Null entries for none.
struct Location {
  Entries* entries = nullptr;
  std::size_t index = 0;
};

Location Locate(MenuTable& table, Entries& menu, UINT item, bool by_position) {
  if (by_position) return item < menu.size() ? Location{&menu, item} : Location{};
  std::deque<Entries*> pending{&menu};
  while (!pending.empty()) {
    Entries& entries = *pending.front();
    pending.pop_front();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].id == item) return {&entries, i};
    }
    for (const MenuEntry& entry : entries) {
      if (Entries* submenu = entry.submenu != nullptr ? Find(table, entry.submenu) : nullptr)
        pending.push_back(submenu);
    }
  }
  return {};
}

MenuEntry* FindEntry(MenuTable& table, Entries& menu, UINT item, bool by_position) {
  const Location location = Locate(table, menu, item, by_position);
  return location.entries != nullptr ? &(*location.entries)[location.index] : nullptr;
}

// Whether `target` is `menu` or lies anywhere below it.
bool Holds(MenuTable& table, HMENU menu, HMENU target) {
  std::vector<HMENU> pending{menu};
  while (!pending.empty()) {
    const HMENU next = pending.back();
    pending.pop_back();
    if (next == target) return true;
    if (const Entries* entries = Find(table, next)) {
      for (const MenuEntry& entry : *entries) {
        if (entry.submenu != nullptr) pending.push_back(entry.submenu);
      }
    }
  }
  return false;
}

// A submenu `owner` may take: an existing menu that does not hold `owner`.
bool CanAttach(MenuTable& table, HMENU owner, HMENU submenu) {
  return Find(table, submenu) != nullptr && !Holds(table, submenu, owner);
}

bool ValidSize(UINT size) {
  return size == sizeof(MENUITEMINFOW) || size == offsetof(MENUITEMINFOW, hbmpItem);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Copies `text` as GetMenuStringW and MENUITEMINFOW do: at most `room` - 1 characters and a
// terminator; answers the characters copied.
UINT CopyText(const std::u16string& text, LPWSTR buffer, UINT room) {
  if (room == 0) return 0;
  const UINT count = static_cast<UINT>(std::min<std::size_t>(text.size(), room - 1));
  text.copy(buffer, count);
  buffer[count] = u'\0';
  return count;
}

void ReadEntry(const MenuEntry& entry, MENUITEMINFOW& info) {
  const UINT mask = info.fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) info.fType = entry.type;
  if (mask & MIIM_STATE) info.fState = entry.state;
  if (mask & MIIM_ID) info.wID = entry.id;
  if (mask & MIIM_SUBMENU) info.hSubMenu = entry.submenu;
  if (mask & MIIM_CHECKMARKS) {
    info.hbmpChecked = entry.checked_bitmap;
    info.hbmpUnchecked = entry.unchecked_bitmap;
  }
  if (mask & MIIM_DATA) info.dwItemData = entry.data;
  if ((mask & MIIM_BITMAP) && info.cbSize == sizeof(MENUITEMINFOW))
    info.hbmpItem = entry.item_bitmap;
  const bool text_asked =
      (mask & MIIM_STRING) || ((mask & MIIM_TYPE) && (entry.type & MFT_SEPARATOR) == 0);
  if (!text_asked) return;
  if (info.dwTypeData == nullptr) {
    info.cch = static_cast<UINT>(entry.text.size());
  } else {
    info.cch = CopyText(entry.text, info.dwTypeData, info.cch);
  }
}

void WriteEntry(const MENUITEMINFOW& info, MenuEntry& entry) {
  const UINT mask = info.fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) entry.type = info.fType;
  if (mask & MIIM_STATE) entry.state = info.fState;
  if (mask & MIIM_ID) entry.id = info.wID;
  if (mask & MIIM_SUBMENU) entry.submenu = info.hSubMenu;
  if (mask & MIIM_CHECKMARKS) {
    entry.checked_bitmap = info.hbmpChecked;
    entry.unchecked_bitmap = info.hbmpUnchecked;
  }
  if (mask & MIIM_DATA) entry.data = info.dwItemData;
  if ((mask & MIIM_BITMAP) && info.cbSize == sizeof(MENUITEMINFOW))
    entry.item_bitmap = info.hbmpItem;
  const bool text_given =
      (mask & MIIM_STRING) || ((mask & MIIM_TYPE) && (info.fType & MFT_SEPARATOR) == 0);
  if (text_given) entry.text = info.dwTypeData != nullptr ? info.dwTypeData : u"";
}

}  // namespace

HMENU CreatePopupMenu() {
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  try {
    const auto menu = reinterpret_cast<HMENU>(table.next_handle);
    table.menus.emplace(menu, Entries());
    table.next_handle += 4;
    return menu;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL DestroyMenu(HMENU hMenu) {
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  if (Find(table, hMenu) == nullptr) return Fail(ERROR_INVALID_MENU_HANDLE);
  // Taken apart level by level, so that a menu of any depth costs no stack.
  std::vector<HMENU> pending{hMenu};
  while (!pending.empty()) {
    auto it = table.menus.find(pending.back());
    pending.pop_back();
    if (it == table.menus.end()) continue;
    for (const MenuEntry& entry : it->second) {
      if (entry.submenu != nullptr) pending.push_back(entry.submenu);
    }
    table.menus.erase(it);
  }
  return TRUE;
}

BOOL IsMenu(HMENU hMenu) {
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  return Find(table, hMenu) != nullptr ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  Entries* menu = Find(table, hMenu);
  if (menu == nullptr) return Fail(ERROR_INVALID_MENU_HANDLE);
  MenuEntry entry;
  if (uFlags & MF_POPUP) {
    entry.submenu = reinterpret_cast<HMENU>(uIDNewItem);
    if (!CanAttach(table, hMenu, entry.submenu)) return Fail(ERROR_INVALID_PARAMETER);
  } else {
    entry.id = static_cast<UINT>(uIDNewItem);
  }
  entry.type = uFlags & (MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK);
  entry.state = uFlags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
  if ((uFlags & MF_SEPARATOR) == 0 && lpNewItem != nullptr) {
    try {
      entry.text = lpNewItem;
    } catch (const std::bad_alloc&) {
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
  }
  try {
    menu->push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return TRUE;
}

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  Entries* menu = Find(table, hMenu);
  if (menu == nullptr) return Fail(ERROR_INVALID_MENU_HANDLE);
  const Location location = Locate(table, *menu, uPosition, (uFlags & MF_BYPOSITION) != 0);
  if (location.entries == nullptr) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  location.entries->erase(location.entries->begin() + location.index);
  return TRUE;
}

BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii) {
  if (lpmii == nullptr || !ValidSize(lpmii->cbSize)) return Fail(ERROR_INVALID_PARAMETER);
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  Entries* menu = Find(table, hmenu);
  if (menu == nullptr) return Fail(ERROR_INVALID_MENU_HANDLE);
  const MenuEntry* entry = FindEntry(table, *menu, item, fByPosition != FALSE);
  if (entry == nullptr) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  ReadEntry(*entry, *lpmii);
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmii) {
  if (lpmii == nullptr || !ValidSize(lpmii->cbSize)) return Fail(ERROR_INVALID_PARAMETER);
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  Entries* menu = Find(table, hmenu);
  if (menu == nullptr) return Fail(ERROR_INVALID_MENU_HANDLE);
  MenuEntry* entry = FindEntry(table, *menu, item, fByPosition != FALSE);
  if (entry == nullptr) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  if ((lpmii->fMask & MIIM_SUBMENU) && lpmii->hSubMenu != nullptr &&
      !CanAttach(table, hmenu, lpmii->hSubMenu)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  try {
    WriteEntry(*lpmii, *entry);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return TRUE;
}

BOOL SetMenuItemBitmaps(HMENU hMenu, UINT uPosition, UINT uFlags, HBITMAP hBitmapUnchecked,
                        HBITMAP hBitmapChecked) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_CHECKMARKS;
  info.hbmpChecked = hBitmapChecked;
  info.hbmpUnchecked = hBitmapUnchecked;
  return SetMenuItemInfoW(hMenu, uPosition, (uFlags & MF_BYPOSITION) ? TRUE : FALSE, &info);
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  const Entries* menu = Find(table, hMenu);
  if (menu == nullptr || nPos < 0 || static_cast<std::size_t>(nPos) >= menu->size()) return nullptr;
  return (*menu)[nPos].submenu;
}

int GetMenuItemCount(HMENU hMenu) {
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  const Entries* menu = Find(table, hMenu);
  if (menu == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(menu->size());
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  const Entries* menu = Find(table, hMenu);
  if (menu == nullptr || nPos < 0 || static_cast<std::size_t>(nPos) >= menu->size())
    return static_cast<UINT>(-1);
  const MenuEntry& entry = (*menu)[nPos];
  return entry.submenu != nullptr ? static_cast<UINT>(-1) : entry.id;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
  MenuTable& table = Table();
  std::lock_guard lock(table.mutex);
  Entries* menu = Find(table, hMenu);
  if (menu == nullptr) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0;
  }
  const MenuEntry* entry = FindEntry(table, *menu, uIDItem, (flags & MF_BYPOSITION) != 0);
  if (entry == nullptr) return 0;
  if (lpString == nullptr) return static_cast<int>(entry->text.size());
  return static_cast<int>(CopyText(entry->text, lpString, cchMax > 0 ? cchMax : 0));
}
