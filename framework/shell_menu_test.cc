#include "framework/shell_menu.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/bitmap.h"

namespace {

HBITMAP NewBitmap() {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
}

bool Exists(HBITMAP bitmap) {
  BITMAP described{};
  return GetObjectW(bitmap, sizeof(described), &described) != 0;
}

MENUITEMINFOW Read(HMENU menu, UINT id) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_CHECKMARKS;
  EXPECT_TRUE(GetMenuItemInfoW(menu, id, FALSE, &info));
  return info;
}

TEST(ShellMenuItem, EachSetterChangesOnlyItsOwnBit) {
  struct Row {
    const char* name;
    std::function<void(CShellMenuItem&, bool)> set;
    UINT type_bit;
    UINT state_bit;
  };
  const Row rows[] = {
      {"bar break", &CShellMenuItem::SetBarBreak, MFT_MENUBARBREAK, 0},
      {"check mark", &CShellMenuItem::SetChecked, 0, MFS_CHECKED},
      {"radio mark", &CShellMenuItem::SetRadioCheck, MFT_RADIOCHECK, 0},
      {"default", &CShellMenuItem::SetDefault, 0, MFS_DEFAULT},
      {"disabled", [](CShellMenuItem& item, bool on) { item.SetEnabled(!on); }, 0, MFS_DISABLED},
      {"separator", &CShellMenuItem::SetSeparator, MFT_SEPARATOR, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HMENU handle = CreatePopupMenu();
    CShellMenuBitmaps bitmaps;
    CShellMenuCommands commands(10, 20, bitmaps);
    CShellMenu menu(handle, commands);
    CShellMenuItem* item = menu.AddItem(u"&Caption", u"verb", u"help");
    ASSERT_NE(item, nullptr);
    // Every other bit set first, so that a setter that touches them shows.
    MENUITEMINFOW others{};
    others.cbSize = sizeof(others);
    others.fMask = MIIM_FTYPE | MIIM_STATE;
    others.fType = (MFT_MENUBARBREAK | MFT_RADIOCHECK) & ~row.type_bit;
    others.fState = (MFS_CHECKED | MFS_DEFAULT) & ~row.state_bit;
    ASSERT_TRUE(SetMenuItemInfoW(handle, 10, FALSE, &others));

    row.set(*item, true);
    MENUITEMINFOW info = Read(handle, 10);
    EXPECT_EQ(info.fType, others.fType | row.type_bit);
    EXPECT_EQ(info.fState, others.fState | row.state_bit);
    row.set(*item, false);
    info = Read(handle, 10);
    EXPECT_EQ(info.fType, others.fType);
    EXPECT_EQ(info.fState, others.fState);
    EXPECT_EQ(item->GetCaptionShown(), u"&Caption");
    DestroyMenu(handle);
  }
}

TEST(ShellMenuItem, OnceItsMenuIsGoneItAnswersWhatItWasMadeWith) {
  HMENU handle = CreatePopupMenu();
  CShellMenuBitmaps bitmaps;
  CShellMenuCommands commands(1, 5, bitmaps);
  CShellMenu menu(handle, commands);
  CShellMenuItem* item = menu.AddItem(u"Open", u"open", u"");
  item->SetSeparator(true);
  const HBITMAP bitmap = NewBitmap();
  item->SetBitmap(bitmap);
  EXPECT_TRUE(item->IsSeparator());
  EXPECT_EQ(Read(handle, 1).hbmpUnchecked, bitmap);
  EXPECT_EQ(Read(handle, 1).hbmpChecked, nullptr);
  WCHAR shown[] = u"Opened";
  MENUITEMINFOW caption{};
  caption.cbSize = sizeof(caption);
  caption.fMask = MIIM_STRING;
  caption.dwTypeData = shown;
  ASSERT_TRUE(SetMenuItemInfoW(handle, 1, FALSE, &caption));
  EXPECT_EQ(item->GetCaptionShown(), u"Opened");

  DestroyMenu(handle);
  item->SetChecked(true);  // nothing to change
  EXPECT_EQ(item->GetCaptionShown(), u"Open");
  EXPECT_FALSE(item->IsSeparator());
}

TEST(ShellMenu, SubmenusShareOneSequenceOfIdsUntilItRunsOut) {
  HMENU handle = CreatePopupMenu();
  CShellMenuBitmaps bitmaps;
  CShellMenuCommands commands(50, 52, bitmaps);
  CShellMenu menu(handle, commands);
  CShellMenuItem* top = menu.AddItem(u"Send to", u"sendto", u"");
  std::unique_ptr<CShellMenu> sub = menu.OpenSubMenu(*top);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(menu.OpenSubMenu(*top)->GetHMENU(), sub->GetHMENU());  // opened once
  EXPECT_EQ(sub->AddItem(u"Mail", u"mail", u"")->GetCommandId(), 51u);
  EXPECT_EQ(menu.AddItem(u"Delete", u"delete", u"")->GetCommandId(), 52u);
  EXPECT_FALSE(commands.Exhausted());
  EXPECT_EQ(menu.AddItem(u"More", u"more", u""), nullptr);
  EXPECT_TRUE(commands.Exhausted());
  EXPECT_EQ(commands.Used(), 3u);
  EXPECT_EQ(commands.ItemAt(1)->GetVerb(), u"mail");

  const HMENU submenu = sub->GetHMENU();
  menu.RemoveAllItems();
  EXPECT_EQ(GetMenuItemCount(handle), 0);
  EXPECT_FALSE(IsMenu(submenu));
  DestroyMenu(handle);
}

// A bitmap lives while a menu may show it: until its entry is removed, or until the context
// menu's bitmaps go after the menu has closed.
TEST(ShellMenu, BitmapsGoWithTheirEntriesOrWithTheMenu) {
  const HBITMAP removed = NewBitmap();
  const HBITMAP kept = NewBitmap();
  const HBITMAP foreign = NewBitmap();
  {
    CShellMenuBitmaps bitmaps;
    CShellMenuCommands commands(1, 10, bitmaps);
    HMENU handle = CreatePopupMenu();
    CShellMenu menu(handle, commands);
    CShellMenuItem* top = menu.AddItem(u"Send to", u"sendto", u"");
    menu.OpenSubMenu(*top)->AddItem(u"Archive", u"archive", u"")->SetBitmap(removed);
    ASSERT_TRUE(AppendMenuW(handle, MF_STRING, 99, u"the shell's own"));
    SetMenuItemBitmaps(handle, 99, MF_BYCOMMAND, foreign, nullptr);
    menu.RemoveAllItems();
    EXPECT_FALSE(Exists(removed));
    EXPECT_TRUE(Exists(foreign));  // not the menu's to release

    // One picture for two entries, as a folder shows many of its own.
    menu.AddItem(u"Delete", u"delete", u"")->SetBitmap(kept);
    menu.AddItem(u"Erase", u"erase", u"")->SetBitmap(kept);
    DestroyMenu(handle);
    EXPECT_TRUE(Exists(kept));
  }
  EXPECT_FALSE(Exists(kept));
  DeleteObject(foreign);
  // An entry of no menu shows nothing: its bitmap goes at once.
  const HBITMAP unshown = NewBitmap();
  CShellMenuItem(nullptr, 0, u"open", u"open", u"open").SetBitmap(unshown);
  EXPECT_FALSE(Exists(unshown));
}

}  // namespace
