// CShellMenu and CShellMenuItem: the framework's view of a context menu while a folder fills
// it. A CShellMenu is one Windows menu (the one the shell handed to QueryContextMenu, or a
// popup submenu of one of its entries); a CShellMenuItem is one entry with the verb and help
// text the shell asks for later (GetCommandString) and a user-data pointer for its maker.
//
// Every entry added to a menu or to any of its submenus takes the next command id of one
// sequence that starts at the shell's idCmdFirst (CShellMenuCommands), so each entry at any
// depth has its own id; an entry that would need an id past idCmdLast is not added.
//
// Each state or type setter reads the entry's MENUITEMINFOW, changes only its own bit and
// writes it back; none does anything once the entry's menu no longer exists.
#pragma once

#include <memory>
#include <vector>

#include "framework/cstring.h"
#include "platform/menu.h"
#include "platform/types.h"

class CShellMenu;

// The bitmaps made for the entries of one context menu's menus. Each is deleted (DeleteObject)
// once no menu shows it: when RemoveAllItems has taken away every entry it was given to, or
// when these go with the context menu, which the shell releases after the menu has closed;
// never while it is shown.
class CShellMenuBitmaps {
 public:
  CShellMenuBitmaps() = default;
  CShellMenuBitmaps(const CShellMenuBitmaps&) = delete;
  CShellMenuBitmaps& operator=(const CShellMenuBitmaps&) = delete;
  ~CShellMenuBitmaps();

  // Once for each entry that shows `bitmap`.
  void Keep(HBITMAP bitmap);
  // For an entry that no longer shows `bitmap`: deleted when no other does. A bitmap someone
  // else made is theirs.
  void Release(HBITMAP bitmap);

 private:
  std::vector<HBITMAP> bitmaps_;
};

class CShellMenuItem {
 public:
  // An entry of `menu` with command id `command_id`; a null menu makes an entry for a verb the
  // shell invoked by name, which belongs to no menu.
  // Its bitmap goes to `bitmaps` (none: deleted at once).
  CShellMenuItem(HMENU menu, UINT command_id, CString caption, CString verb, CString help_text,
                 bool separator = false, CShellMenuBitmaps* bitmaps = nullptr);

  const CString& GetCaption() const { return caption_; }
  const CString& GetVerb() const { return verb_; }
  void SetVerb(CString verb) { verb_ = std::move(verb); }
  const CString& GetHelpText() const { return help_text_; }
  UINT GetCommandId() const { return command_id_; }
  HMENU GetMenu() const { return menu_; }
  void* GetUserData() const { return user_data_; }
  void SetUserData(void* data) { user_data_ = data; }

  void SetBarBreak(bool on);    // MFT_MENUBARBREAK
  void SetChecked(bool on);     // MFS_CHECKED
  void SetRadioCheck(bool on);  // MFT_RADIOCHECK: the check mark drawn as a dot
  void SetDefault(bool on);     // MFS_DEFAULT
  void SetEnabled(bool on);     // MFS_DISABLED cleared for true, set for false
  void SetSeparator(bool on);   // MFT_SEPARATOR
  // Shows `bitmap` beside the entry while it is not checked (SetMenuItemBitmaps by command,
  // none for the checked state) and hands it to the menu's bitmaps (CShellMenuBitmaps); one
  // bitmap may be given to several entries. An entry of no menu shows nothing and deletes it.
  void SetBitmap(HBITMAP bitmap);

  // The caption the menu shows now (GetMenuStringW into 300 characters) while the entry's menu
  // exists; otherwise the caption it was made with.
  CString GetCaptionShown() const;
  // The entry's MFT_SEPARATOR bit, or the separator flag it was made with once its menu is gone.
  bool IsSeparator() const;

 private:
  // Reads the entry, lets `change` edit the info and writes it back; nothing without a menu.
  template <typename Change>
  void Update(UINT mask, Change change);

  HMENU menu_;
  UINT command_id_;
  CString caption_;
  CString verb_;
  CString help_text_;
  bool separator_;
  CShellMenuBitmaps* bitmaps_;
  void* user_data_ = nullptr;
};

// The command ids of one QueryContextMenu and the entries that took them, in id order.
class CShellMenuCommands {
 public:
  // The entries' bitmaps go to `bitmaps`, which must outlive these.
  CShellMenuCommands(UINT first_id, UINT last_id, CShellMenuBitmaps& bitmaps)
      : first_id_(first_id), last_id_(last_id), bitmaps_(&bitmaps) {}

  UINT FirstId() const { return first_id_; }
  // The ids available from the first to the last: idCmdLast - idCmdFirst + 1.
  UINT Available() const { return last_id_ >= first_id_ ? last_id_ - first_id_ + 1 : 0; }
  // How many ids the entries took, which QueryContextMenu answers.
  UINT Used() const { return static_cast<UINT>(items_.size()); }
  // Whether an entry was refused for want of ids.
  bool Exhausted() const { return exhausted_; }

  // The entry that took id FirstId() + offset; null for none.
  CShellMenuItem* ItemAt(UINT offset) const {
    return offset < items_.size() ? items_[offset].get() : nullptr;
  }

 private:
  friend class CShellMenu;

  UINT first_id_;
  UINT last_id_;
  CShellMenuBitmaps* bitmaps_;
  bool exhausted_ = false;
  std::vector<std::unique_ptr<CShellMenuItem>> items_;
};

class CShellMenu {
 public:
  // `menu`'s entries take their ids from `commands`, which must outlive this object and every
  // entry it makes.
  CShellMenu(HMENU menu, CShellMenuCommands& commands) : menu_(menu), commands_(&commands) {}

  HMENU GetHMENU() const { return menu_; }

  // Appends an entry (AppendMenuW, MF_STRING, the next command id, the caption). Null when the
  // ids are used up or the menu refuses it; the entry belongs to the menu's commands.
  CShellMenuItem* AddItem(const CString& caption, const CString& verb, const CString& help_text);

  // The submenu of `item` (of this menu), made and attached (MIIM_SUBMENU) when it has none.
  // Null when it cannot be made.
  std::unique_ptr<CShellMenu> OpenSubMenu(CShellMenuItem& item);

  // Empties the menu from the last position to the first, destroying each removed entry's
  // submenu and releasing the bitmaps its entries showed at any depth.
  void RemoveAllItems();

 private:
  HMENU menu_;
  CShellMenuCommands* commands_;
};
