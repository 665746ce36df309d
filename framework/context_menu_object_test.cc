#include "framework/context_menu_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/shell_folder_object.h"
#include "framework/testing/tree_namespace.h"
#include "platform/testing/bytes.h"
#include "platform/text.h"

namespace {

using platform::testing::AsIdList;
using tree_namespace::LiveItems;
using tree_namespace::TreeFolder;
using tree_namespace::TreeIdList;

using Bytes = std::vector<BYTE>;

// The tree's root with a menu of its own: First, Send to > (Mail, Deeper > Deepest), Rename,
// Delete. Every command it is asked to carry out is logged as "<operation> <verb>", with
// " (no menu)" for an entry made for a verb.
class MenuFolder : public TreeFolder {
 public:
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }

  void GetMenuItems(CGetMenuitemsEventArgs& args) override {
    CShellMenu& menu = *args.Menu;
    menu.AddItem(u"First", u"first", u"The first entry.");
    CShellMenuItem* send_to = menu.AddItem(u"Send to", u"sendto", u"");
    if (send_to == nullptr) return;
    std::unique_ptr<CShellMenu> sub = menu.OpenSubMenu(*send_to);
    if (sub->AddItem(u"Mail", u"mail", u"Mails it.") == nullptr) return;
    CShellMenuItem* deeper = sub->AddItem(u"Deeper", u"deeper", u"");
    if (deeper == nullptr) return;
    if (sub->OpenSubMenu(*deeper)->AddItem(u"Deepest", u"deepest", u"At the bottom.") == nullptr)
      return;
    if (menu.AddItem(u"Rename", u"rename", u"") == nullptr) return;
    menu.AddItem(u"Delete", u"delete", u"");
  }

  BOOL OnExecuteMenuItem(CExecuteMenuitemsEventArgs& args) override {
    return Record("OnExecuteMenuItem", args);
  }
  BOOL OnDelete(CExecuteMenuitemsEventArgs& args) override { return Record("OnDelete", args); }
  BOOL OnRename(CExecuteMenuitemsEventArgs& args) override { return Record("OnRename", args); }

 private:
  static BOOL Record(const char* operation, CExecuteMenuitemsEventArgs& args) {
    std::string line =
        std::string(operation) + " " + platform::Utf16ToUtf8(args.Item->GetVerb().Str());
    if (args.Item->GetMenu() == nullptr) line += " (no menu)";
    Log().push_back(line);
    return TRUE;
  }
};

Bytes File(const char16_t* path) {
  return TreeIdList(path, false);
}
Bytes Folder(const char16_t* path) {
  return TreeIdList(path, true);
}

class ContextMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live_items_ = LiveItems();
    MenuFolder::Log().clear();
    auto* root = new MenuFolder();
    ASSERT_EQ(CreateShellFolderObject(root, IID_PPV_ARGS(root_.ReleaseAndGetAddressOf())), S_OK);
    root->InternalRelease();
    menu_ = CreatePopupMenu();
  }
  void TearDown() override {
    DestroyMenu(menu_);
    root_.Reset();
    EXPECT_EQ(LiveItems(), live_items_) << "an item reference was not dropped";
  }

  // The context menu of the children `ids`, or of the background for none.
  ComPtr<IContextMenu> MenuOf(const std::vector<Bytes>& ids) {
    ComPtr<IContextMenu> menu;
    void** out = reinterpret_cast<void**>(menu.ReleaseAndGetAddressOf());
    if (ids.empty()) {
      EXPECT_EQ(root_->CreateViewObject(nullptr, IID_IContextMenu, out), S_OK);
      return menu;
    }
    std::vector<PCUITEMID_CHILD> children;
    for (const Bytes& id : ids) children.push_back(AsIdList(id));
    EXPECT_EQ(root_->GetUIObjectOf(nullptr, static_cast<UINT>(children.size()), children.data(),
                                   IID_IContextMenu, nullptr, out),
              S_OK);
    return menu;
  }

  static std::u16string TextAt(HMENU menu, int position) {
    WCHAR text[64];
    const int length = GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
    return std::u16string(text, length);
  }

  ComPtr<IShellFolder> root_;
  HMENU menu_ = nullptr;
  int live_items_ = 0;
};

TEST_F(ContextMenuTest, EveryEntryAtEveryDepthTakesTheNextCommandId) {
  ComPtr<IContextMenu> menu = MenuOf({File(u"a.txt")});
  ASSERT_TRUE(AppendMenuW(menu_, MF_STRING, 1, u"the shell's own"));
  EXPECT_EQ(menu->QueryContextMenu(menu_, 0, 100, 200, CMF_NORMAL), 7);
  ASSERT_EQ(GetMenuItemCount(menu_), 5);  // the folder's entries follow the shell's
  EXPECT_EQ(GetMenuItemID(menu_, 1), 100u);
  const HMENU send_to = GetSubMenu(menu_, 2);
  ASSERT_NE(send_to, nullptr);
  EXPECT_EQ(GetMenuItemID(send_to, 0), 102u);
  const HMENU deeper = GetSubMenu(send_to, 1);
  ASSERT_NE(deeper, nullptr);
  EXPECT_EQ(GetMenuItemID(deeper, 0), 104u);
  EXPECT_EQ(GetMenuItemID(menu_, 3), 105u);
  EXPECT_EQ(GetMenuItemID(menu_, 4), 106u);

  WCHAR wide[16];
  ASSERT_EQ(menu->GetCommandString(4, GCS_VERBW, nullptr, reinterpret_cast<char*>(wide), 16), S_OK);
  EXPECT_EQ(std::u16string(wide), u"deepest");
  char narrow[8];
  ASSERT_EQ(menu->GetCommandString(2, GCS_HELPTEXTA, nullptr, narrow, 8), S_OK);
  EXPECT_STREQ(narrow, "Mails i");  // cut to the buffer
  EXPECT_EQ(menu->GetCommandString(6, GCS_VALIDATEW, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(menu->GetCommandString(7, GCS_VALIDATEW, nullptr, nullptr, 0), S_FALSE);
  EXPECT_EQ(menu->GetCommandString(7, GCS_VERBW, nullptr, reinterpret_cast<char*>(wide), 16),
            E_INVALIDARG);
}

TEST_F(ContextMenuTest, EntriesBeyondTheReservedIdsFailTheMenuAndTheRestIsShown) {
  ComPtr<IContextMenu> menu = MenuOf({File(u"a.txt")});
  EXPECT_EQ(menu->QueryContextMenu(menu_, 0, 100, 102, CMF_NORMAL), E_FAIL);
  ASSERT_EQ(GetMenuItemCount(menu_), 2);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu_, 1)), 1);
}

TEST_F(ContextMenuTest, TheDefaultEntryOpensFilesAndExploresFolders) {
  struct Row {
    const char* name;
    std::vector<Bytes> ids;
    std::u16string caption;  // empty: no entry
  };
  const Row rows[] = {
      {"a file opens", {File(u"a.txt")}, u"open"},
      {"a folder first explores", {Folder(u"docs"), File(u"a.txt")}, u"explore"},
      {"the background has none", {}, u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HMENU shown = CreatePopupMenu();
    ComPtr<IContextMenu> menu = MenuOf(row.ids);
    const HRESULT hr = menu->QueryContextMenu(shown, 0, 1, 0x7FFF, CMF_DEFAULTONLY);
    EXPECT_EQ(hr, row.caption.empty() ? 0 : 1);
    EXPECT_EQ(GetMenuItemCount(shown), row.caption.empty() ? 0 : 1);
    if (!row.caption.empty()) {
      EXPECT_EQ(TextAt(shown, 0), row.caption);
      MENUITEMINFOW info{};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_STATE;
      ASSERT_TRUE(GetMenuItemInfoW(shown, 0, TRUE, &info));
      EXPECT_EQ(info.fState, MFS_DEFAULT);
      WCHAR verb[16];
      menu->GetCommandString(0, GCS_VERBW, nullptr, reinterpret_cast<char*>(verb), 16);
      EXPECT_EQ(std::u16string(verb), row.caption == u"open" ? u"open" : u"Explore");
    }
    DestroyMenu(shown);
  }
}

TEST_F(ContextMenuTest, ChosenEntriesAreRoutedByTheirVerb) {
  struct Row {
    const char* name;
    Bytes item;
    int offset;                 // -1: by verb
    const char* verb;           // ANSI verb, when by verb
    const char16_t* wide_verb;  // UTF-16 verb of the extended record, when by verb
    const char* call;           // what reaches the folder; empty: nothing
  };
  const Row rows[] = {
      {"a service entry reaches OnExecuteMenuItem", File(u"a.txt"), 2, nullptr, nullptr,
       "OnExecuteMenuItem mail"},
      {"an entry at the third level too", File(u"a.txt"), 4, nullptr, nullptr,
       "OnExecuteMenuItem deepest"},
      {"an entry with the verb rename is a Rename", File(u"a.txt"), 5, nullptr, nullptr,
       "OnRename rename"},
      {"delete without SFGAO_CANDELETE does nothing", File(u"a.txt"), 6, nullptr, nullptr, ""},
      {"rename of a folder without SFGAO_CANRENAME does nothing", Folder(u"docs"), -1, "rename",
       nullptr, ""},
      {"open is the framework's own", File(u"a.txt"), -1, "open", nullptr, ""},
      {"a verb by name belongs to no menu", File(u"a.txt"), -1, "rename", nullptr,
       "OnRename rename (no menu)"},
      {"verbs compare with their case", File(u"a.txt"), -1, "Delete", nullptr,
       "OnExecuteMenuItem Delete (no menu)"},
      {"a UTF-16 verb wins over the ANSI one", File(u"a.txt"), -1, "first", u"NewFolder",
       "OnExecuteMenuItem NewFolder (no menu)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MenuFolder::Log().clear();
    HMENU shown = CreatePopupMenu();
    ComPtr<IContextMenu> menu = MenuOf({row.item});
    ASSERT_EQ(menu->QueryContextMenu(shown, 0, 1, 0x7FFF, CMF_NORMAL), 7);
    CMINVOKECOMMANDINFOEX info{};
    info.cbSize = sizeof(info);
    info.lpVerb = row.offset >= 0 ? MAKEINTRESOURCEA(static_cast<WORD>(row.offset)) : row.verb;
    if (row.wide_verb != nullptr) {
      info.fMask = CMIC_MASK_UNICODE;
      info.lpVerbW = row.wide_verb;
    }
    EXPECT_EQ(menu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info)), S_OK);
    const std::vector<std::string> expected =
        *row.call == '\0' ? std::vector<std::string>{} : std::vector<std::string>{row.call};
    EXPECT_EQ(MenuFolder::Log(), expected);
    DestroyMenu(shown);
  }
}

TEST_F(ContextMenuTest, AnOffsetNoEntryHasIsRefused) {
  ComPtr<IContextMenu> menu = MenuOf({File(u"a.txt")});
  CMINVOKECOMMANDINFO info{};
  info.cbSize = sizeof(info);
  info.lpVerb = MAKEINTRESOURCEA(0);
  EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);  // before any menu was made
  ASSERT_EQ(menu->QueryContextMenu(menu_, 0, 1, 0x7FFF, CMF_NORMAL), 7);
  info.lpVerb = MAKEINTRESOURCEA(7);
  EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);
  EXPECT_EQ(menu->InvokeCommand(nullptr), E_INVALIDARG);
  EXPECT_TRUE(MenuFolder::Log().empty());
}

TEST_F(ContextMenuTest, RenamingInPlaceGoesThroughTheItemAndUpdatesTheView) {
  ComPtr<IShellView> view;
  ASSERT_EQ(root_->CreateViewObject(nullptr, IID_PPV_ARGS(view.ReleaseAndGetAddressOf())), S_OK);
  const FOLDERSETTINGS settings{FVM_DETAILS, 0};
  HWND window = nullptr;
  ASSERT_EQ(view->CreateViewWindow(nullptr, &settings, nullptr, nullptr, &window), S_OK);
  ComPtr<platform::IShellViewContents> contents;
  ASSERT_EQ(view.As(&contents), S_OK);

  PITEMID_CHILD renamed = nullptr;
  EXPECT_EQ(
      root_->SetNameOf(nullptr, AsIdList(File(u"a.txt")), u"refused.txt", SHGDN_NORMAL, &renamed),
      E_FAIL);
  EXPECT_EQ(renamed, nullptr);

  ASSERT_EQ(root_->SetNameOf(nullptr, AsIdList(File(u"a.txt")), u"z.txt", SHGDN_NORMAL, &renamed),
            S_OK);
  const std::unique_ptr<ITEMIDLIST> owned(renamed);
  EXPECT_EQ(platform::testing::IdListBytes(renamed), File(u"z.txt"));
  // The view shows the item under its new ID, in its new place, selected.
  UINT count = 0;
  contents->GetItemCount(&count);
  ASSERT_EQ(count, 3u);
  PITEMID_CHILD last = nullptr;
  ASSERT_EQ(contents->GetItem(2, &last, nullptr, nullptr), S_OK);
  EXPECT_EQ(platform::testing::IdListBytes(last), File(u"z.txt"));
  CoTaskMemFree(last);
  BOOL selected = FALSE;
  contents->IsItemSelected(2, &selected);
  EXPECT_TRUE(selected);
  view->DestroyViewWindow();
}

}  // namespace
