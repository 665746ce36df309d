/*
 * Builds and edits Windows popup menus through entry objects that hold a menu handle and a command
 * id rather than a copy of the menu's state. Adding an entry stores its object in the shared
 * command list and then appends it to the menu, so a submenu opened from an entry continues the
 * same run of ids. Setters go back to the live menu by id. Bitmaps are counted by repetition in
 * one shared list and deleted only after the menu entries showing them are gone.
 */
#include "framework/shell_menu.h"

#include <algorithm>
#include <utility>

#include "platform/bitmap.h"

namespace {

// The record as this platform's menus read and write it.
constexpr UINT kMenuItemInfoSize = sizeof(MENUITEMINFOW);

// GetMenuStringW's buffer for the caption shown.
constexpr int kShownCaptionRoom = 300;

}  // namespace

CShellMenuBitmaps::~CShellMenuBitmaps() {
  // A bitmap given to several entries is in the list several times; sorting puts equal handles
  // side by side so that unique leaves one of each and DeleteObject runs once per handle.
  std::sort(bitmaps_.begin(), bitmaps_.end());
  bitmaps_.erase(std::unique(bitmaps_.begin(), bitmaps_.end()), bitmaps_.end());
  for (HBITMAP bitmap : bitmaps_) DeleteObject(bitmap);
}

void CShellMenuBitmaps::Keep(HBITMAP bitmap) {
  bitmaps_.push_back(bitmap);
}

void CShellMenuBitmaps::Release(HBITMAP bitmap) {
  auto found = std::find(bitmaps_.begin(), bitmaps_.end(), bitmap);
  if (found == bitmaps_.end()) return;
  // Takes out one occurrence only, since each stands for one entry. With a bitmap kept twice, the
  // first call leaves one behind and deletes nothing; the second deletes it.
  bitmaps_.erase(found);
  if (std::find(bitmaps_.begin(), bitmaps_.end(), bitmap) == bitmaps_.end()) DeleteObject(bitmap);
}

CShellMenuItem::CShellMenuItem(HMENU menu, UINT command_id, CString caption, CString verb,
                               CString help_text, bool separator, CShellMenuBitmaps* bitmaps)
    : menu_(menu),
      command_id_(command_id),
      caption_(std::move(caption)),
      verb_(std::move(verb)),
      help_text_(std::move(help_text)),
      separator_(separator),
      bitmaps_(bitmaps) {}

template <typename Change>
void CShellMenuItem::Update(UINT mask, Change change) {
  if (menu_ == nullptr || !IsMenu(menu_)) return;
  MENUITEMINFOW info{};
  info.cbSize = kMenuItemInfoSize;
  info.fMask = mask;
  // Fails when the entry was removed though its menu still exists; nothing is written then.
  if (!GetMenuItemInfoW(menu_, command_id_, FALSE, &info)) return;
  change(info);
  SetMenuItemInfoW(menu_, command_id_, FALSE, &info);
}

namespace {

void SetBit(UINT& bits, UINT bit, bool on) {
  bits = on ? bits | bit : bits & ~bit;
}

}  // namespace

void CShellMenuItem::SetBarBreak(bool on) {
  Update(MIIM_FTYPE, [&](MENUITEMINFOW& info) { SetBit(info.fType, MFT_MENUBARBREAK, on); });
}

void CShellMenuItem::SetChecked(bool on) {
  Update(MIIM_STATE, [&](MENUITEMINFOW& info) { SetBit(info.fState, MFS_CHECKED, on); });
}

void CShellMenuItem::SetRadioCheck(bool on) {
  Update(MIIM_FTYPE, [&](MENUITEMINFOW& info) { SetBit(info.fType, MFT_RADIOCHECK, on); });
}

void CShellMenuItem::SetDefault(bool on) {
  Update(MIIM_STATE, [&](MENUITEMINFOW& info) { SetBit(info.fState, MFS_DEFAULT, on); });
}

void CShellMenuItem::SetEnabled(bool on) {
  // The bit means disabled, hence the negation: true clears it.
  Update(MIIM_STATE, [&](MENUITEMINFOW& info) { SetBit(info.fState, MFS_DISABLED, !on); });
}

void CShellMenuItem::SetSeparator(bool on) {
  Update(MIIM_FTYPE, [&](MENUITEMINFOW& info) { SetBit(info.fType, MFT_SEPARATOR, on); });
}

void CShellMenuItem::SetBitmap(HBITMAP bitmap) {
  if (bitmaps_ == nullptr) {
    DeleteObject(bitmap);  // shown nowhere
    return;
  }
  // Kept even when the menu is gone, so the handle still has an owner that deletes it.
  bitmaps_->Keep(bitmap);
  if (menu_ != nullptr && IsMenu(menu_))
    SetMenuItemBitmaps(menu_, command_id_, MF_BYCOMMAND, bitmap, nullptr);
}

CString CShellMenuItem::GetCaptionShown() const {
  if (menu_ == nullptr || !IsMenu(menu_)) return caption_;
  WCHAR shown[kShownCaptionRoom];
  // The room counts the terminating null, so at most 299 characters come back; the returned length
  // leaves the null out.
  const int length = GetMenuStringW(menu_, command_id_, shown, kShownCaptionRoom, MF_BYCOMMAND);
  return CString(std::u16string_view(shown, static_cast<std::size_t>(length)));
}

bool CShellMenuItem::IsSeparator() const {
  if (menu_ == nullptr || !IsMenu(menu_)) return separator_;
  MENUITEMINFOW info{};
  info.cbSize = kMenuItemInfoSize;
  info.fMask = MIIM_FTYPE;
  if (!GetMenuItemInfoW(menu_, command_id_, FALSE, &info)) return separator_;
  return (info.fType & MFT_SEPARATOR) != 0;
}

CShellMenuItem* CShellMenu::AddItem(const CString& caption, const CString& verb,
                                    const CString& help_text) {
  // With ids 100 to 102, Available() is 3: the third entry gets 100 + 2 = 102 and a fourth is
  // refused.
  if (commands_->Used() >= commands_->Available()) {
    commands_->exhausted_ = true;
    return nullptr;
  }
  // Kept before the menu takes it, so that an entry in the menu always has its object.
  const UINT id = commands_->first_id_ + commands_->Used();
  commands_->items_.push_back(std::make_unique<CShellMenuItem>(menu_, id, caption, verb, help_text,
                                                               false, commands_->bitmaps_));
  if (!AppendMenuW(menu_, MF_STRING, id, caption.GetString())) {
    // Dropping the object lowers Used() again, so the next entry gets this same id and the ids
    // stay without gaps.
    commands_->items_.pop_back();
    return nullptr;
  }
  return commands_->items_.back().get();
}

std::unique_ptr<CShellMenu> CShellMenu::OpenSubMenu(CShellMenuItem& item) {
  MENUITEMINFOW info{};
  info.cbSize = kMenuItemInfoSize;
  info.fMask = MIIM_SUBMENU;
  if (!GetMenuItemInfoW(menu_, item.GetCommandId(), FALSE, &info)) return nullptr;
  if (info.hSubMenu == nullptr) {
    info.hSubMenu = CreatePopupMenu();
    if (info.hSubMenu == nullptr) return nullptr;
    if (!SetMenuItemInfoW(menu_, item.GetCommandId(), FALSE, &info)) {
      // Not attached, the new popup belongs to no menu and would leak; once attached, it is
      // destroyed along with its parent.
      DestroyMenu(info.hSubMenu);
      return nullptr;
    }
  }
  // The wrapper does not own the menu handle, so the caller may drop it and open the submenu again
  // later.
  return std::make_unique<CShellMenu>(info.hSubMenu, *commands_);
}

void CShellMenu::RemoveAllItems() {
  // The bitmaps of every entry below, read before their menus go; walked with a list of menus
  // still to read, so that a menu of any depth costs no stack.
  std::vector<HBITMAP> shown;
  for (std::vector<HMENU> pending{menu_}; !pending.empty();) {
    const HMENU next = pending.back();
    pending.pop_back();
    // A failed count is -1, which skips the loop.
    for (int position = 0, count = GetMenuItemCount(next); position < count; ++position) {
      MENUITEMINFOW info{};
      info.cbSize = kMenuItemInfoSize;
      info.fMask = MIIM_CHECKMARKS | MIIM_SUBMENU;
      if (!GetMenuItemInfoW(next, static_cast<UINT>(position), TRUE, &info)) continue;
      // SetBitmap's handle sits in the unchecked slot. It is listed once per entry, matching the
      // one Keep made for each.
      if (info.hbmpUnchecked != nullptr) shown.push_back(info.hbmpUnchecked);
      if (info.hSubMenu != nullptr) pending.push_back(info.hSubMenu);
    }
  }
  // Going backwards keeps the remaining positions valid. RemoveMenu only detaches a submenu, so
  // its handle is fetched first and destroyed afterwards, which also destroys the menus nested in
  // it. The entry objects stay in the command list, so their ids are not given out again.
  for (int position = GetMenuItemCount(menu_) - 1; position >= 0; --position) {
    const HMENU submenu = GetSubMenu(menu_, position);
    RemoveMenu(menu_, static_cast<UINT>(position), MF_BYPOSITION);
    if (submenu != nullptr) DestroyMenu(submenu);
  }
  for (HBITMAP bitmap : shown) commands_->bitmaps_->Release(bitmap);
}
