/*
 * Builds menus through the Win32 calls, reads them back by position and by command id, and checks
 * flags, text, submenus, destruction and the errors for bad handles and sizes. Asking prepares the
 * record for GetMenuItemInfoW and SetMenuItemInfoW, while Text reads an entry through
 * GetMenuStringW. A submenu goes with the menu that holds it, so a test destroys the top menu and
 * whatever it has detached. The last test covers cursors and starts by clearing the record of
 * those set.
 */
#include "platform/menu.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cursor.h"
#include "platform/errors.h"

namespace {

// The number never stands for a real bitmap: the tests only store it in an entry and compare it
// when read back, so there is nothing to release.
HBITMAP FakeBitmap(std::uintptr_t value) {
  return reinterpret_cast<HBITMAP>(value);
}

// The zeroed members matter as much as the size: with dwTypeData null, a MIIM_STRING query answers
// the length alone. Without cbSize the call fails with ERROR_INVALID_PARAMETER.
MENUITEMINFOW Asking(UINT mask) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = mask;
  return info;
}

std::u16string Text(HMENU menu, UINT item, UINT flags) {
  WCHAR buffer[300];
  const int length = GetMenuStringW(menu, item, buffer, 300, flags);
  return std::u16string(buffer, length);
}

TEST(Menu, AppendedEntriesReadBackWithTheirFlags) {
  HMENU menu = CreatePopupMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(IsMenu(menu));
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING | MF_CHECKED | MF_DEFAULT, 100, u"&Open\tEnter"));
  ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING | MF_GRAYED | MF_MENUBARBREAK, 101, u"\U0001F600"));
  EXPECT_EQ(GetMenuItemCount(menu), 3);

  MENUITEMINFOW info = Asking(MIIM_FTYPE | MIIM_STATE | MIIM_ID);
  ASSERT_TRUE(GetMenuItemInfoW(menu, 100, FALSE, &info));
  EXPECT_EQ(info.fType, MFT_STRING);
  EXPECT_EQ(info.fState, MFS_CHECKED | MFS_DEFAULT);
  EXPECT_EQ(info.wID, 100u);
  ASSERT_TRUE(GetMenuItemInfoW(menu, 1, TRUE, &info));
  EXPECT_EQ(info.fType, MFT_SEPARATOR);
  ASSERT_TRUE(GetMenuItemInfoW(menu, 2, TRUE, &info));
  EXPECT_EQ(info.fType, MFT_MENUBARBREAK);
  // MF_GRAYED (1) is kept as it was passed, not widened to MFS_GRAYED (3).
  EXPECT_EQ(info.fState, MF_GRAYED);

  EXPECT_EQ(Text(menu, 100, MF_BYCOMMAND), u"&Open\tEnter");
  EXPECT_EQ(Text(menu, 2, MF_BYPOSITION), u"\U0001F600");  // two UTF-16 units
  EXPECT_EQ(GetMenuStringW(menu, 100, nullptr, 0, MF_BYCOMMAND), 11);
  EXPECT_EQ(GetMenuStringW(menu, 999, nullptr, 0, MF_BYCOMMAND), 0);
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(menu));
}

TEST(Menu, TextIsCutToTheBufferAndItsLengthAnsweredWithoutOne) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 1, u"Properties"));
  WCHAR buffer[5];
  MENUITEMINFOW info = Asking(MIIM_STRING);
  ASSERT_TRUE(GetMenuItemInfoW(menu, 0, TRUE, &info));
  EXPECT_EQ(info.cch, 10u);
  info.dwTypeData = buffer;
  // The query above left 10 here. It has to become the buffer's real size, or the next call could
  // copy 9 characters and a terminator into room for 5; with 5 it copies 4.
  info.cch = 5;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 0, TRUE, &info));
  EXPECT_EQ(info.cch, 4u);
  EXPECT_EQ(std::u16string(buffer), u"Prop");
  EXPECT_EQ(GetMenuStringW(menu, 0, buffer, 5, MF_BYPOSITION), 4);
  DestroyMenu(menu);
}

TEST(Menu, SettersChangeOnlyTheMembersTheirMaskNames) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING | MF_DEFAULT, 7, u"Send to"));
  // The id and the text stay out of the mask, so their zero values in this record do not reach the
  // entry.
  MENUITEMINFOW info = Asking(MIIM_STATE | MIIM_FTYPE | MIIM_DATA);
  // The state is replaced, not merged: the MF_DEFAULT given at the append is gone when the entry
  // is read back.
  info.fState = MFS_CHECKED;
  info.fType = MFT_RADIOCHECK;
  info.dwItemData = 0x1234;
  ASSERT_TRUE(SetMenuItemInfoW(menu, 7, FALSE, &info));
  ASSERT_TRUE(SetMenuItemBitmaps(menu, 7, MF_BYCOMMAND, FakeBitmap(0x50), nullptr));

  MENUITEMINFOW read = Asking(MIIM_STATE | MIIM_FTYPE | MIIM_DATA | MIIM_CHECKMARKS | MIIM_ID);
  ASSERT_TRUE(GetMenuItemInfoW(menu, 0, TRUE, &read));
  EXPECT_EQ(read.fState, MFS_CHECKED);
  EXPECT_EQ(read.fType, MFT_RADIOCHECK);
  EXPECT_EQ(read.dwItemData, 0x1234u);
  EXPECT_EQ(read.hbmpUnchecked, FakeBitmap(0x50));
  EXPECT_EQ(read.hbmpChecked, nullptr);
  EXPECT_EQ(read.wID, 7u);
  EXPECT_EQ(Text(menu, 7, MF_BYCOMMAND), u"Send to");
  DestroyMenu(menu);
}

TEST(Menu, SubmenusAreFoundByCommandAndRemovedWithoutBeingDestroyed) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(sub, MF_STRING, 20, u"Mail recipient"));
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 10, u"Open"));
  ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"Send to"));
  EXPECT_EQ(GetSubMenu(menu, 1), sub);
  EXPECT_EQ(GetSubMenu(menu, 0), nullptr);
  EXPECT_EQ(GetMenuItemID(menu, 1), static_cast<UINT>(-1));
  EXPECT_EQ(Text(menu, 20, MF_BYCOMMAND), u"Mail recipient");

  // A menu never holds itself.
  EXPECT_FALSE(AppendMenuW(sub, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), u"loop"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // From here on the submenu belongs to the test, so both menus are destroyed below; had it stayed
  // attached, destroying the first would have destroyed it too.
  ASSERT_TRUE(RemoveMenu(menu, 1, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(menu), 1);
  EXPECT_TRUE(IsMenu(sub));
  EXPECT_FALSE(RemoveMenu(menu, 5, MF_BYPOSITION));
  EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);
  DestroyMenu(menu);
  DestroyMenu(sub);
}

TEST(Menu, DestroyingAMenuOfAnyDepthDestroysEverySubmenu) {
  HMENU top = CreatePopupMenu();
  HMENU menu = top;
  HMENU deepest = nullptr;
  // Each round hangs a new menu below the one before, 10000 deep, enough that a search or
  // destruction recursing once per level could exhaust the stack.
  for (UINT level = 0; level < 10000; ++level) {
    deepest = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(deepest, MF_STRING, level, u"entry"));
    ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(deepest), u"deeper"));
    menu = deepest;
  }
  EXPECT_EQ(Text(top, 9999, MF_BYCOMMAND), u"entry");
  ASSERT_TRUE(DestroyMenu(top));
  EXPECT_FALSE(IsMenu(deepest));
}

TEST(Menu, CallsOnNoMenuFail) {
  HMENU gone = CreatePopupMenu();
  DestroyMenu(gone);
  EXPECT_FALSE(AppendMenuW(gone, MF_STRING, 1, u"x"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_EQ(GetMenuItemCount(gone), -1);
  EXPECT_FALSE(DestroyMenu(gone));
  MENUITEMINFOW info = Asking(MIIM_STATE);
  EXPECT_FALSE(GetMenuItemInfoW(gone, 0, TRUE, &info));
  // 12 is the size of neither form of the record. The menu and position are valid this time, so
  // the error comes from the size.
  info.cbSize = 12;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"x");
  EXPECT_FALSE(GetMenuItemInfoW(menu, 0, TRUE, &info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DestroyMenu(menu);
}

TEST(Cursor, SystemCursorsAreRecordedAsTheyAreSet) {
  platform::ResetCursorsSet();
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);
  EXPECT_EQ(platform::SystemCursorId(wait), kIdcWait);
  EXPECT_EQ(LoadCursorW(nullptr, u"custom"), nullptr);
  SetCursor(wait);
  EXPECT_EQ(SetCursor(nullptr), wait);
  EXPECT_EQ(platform::CursorsSet(), (std::vector<HCURSOR>{wait, nullptr}));
}

}  // namespace
