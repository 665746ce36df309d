/*
 * Runs the folder's context menus, commands and renames from the shell's side, with a fake service
 * supplying the entries and recording the calls. Menu tests go through IContextMenu as the shell
 * does: QueryContextMenu fills a real menu from the service's answer, and InvokeCommand then picks
 * an entry by its offset or verb. Command tests call the folder directly, because the shell's
 * interface does not pass on its TRUE or FALSE. The context that came with the last successful
 * menu is kept in the folder and goes back to the service with each command.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folder/folder.h"
#include "folder/testing/namespace_fixture.h"
#include "framework/shell_folder_object.h"
#include "platform/change_notify.h"
#include "platform/context_menu.h"
#include "platform/cursor.h"
#include "platform/foreground.h"
#include "platform/shell_view.h"
#include "platform/testing/private_notification_folder.h"

namespace RuvuvOdorazazavOD {
namespace {

// The processes of this program announce to each other only: a scratch notification folder,
// removed at exit.
const std::string kNotificationFolder = ::platform::testing::UsePrivateNotificationFolder();

using testing::FileRecord;
using testing::FolderRecord;
using Menu = IServer::GetMenuItemsMenu;

// An arbitrary value that is only passed along and compared as text with what the service
// received.
const HWND kOwner = reinterpret_cast<HWND>(0x5A5A);
constexpr UINT kFirstId = 1;
// With kFirstId this leaves 0x7FFF - 1 + 1 = 32767 command ids, the number the service is told.
constexpr UINT kLastId = 0x7FFF;

Menu Entry(std::u16string caption, std::u16string verb) {
  Menu entry;
  entry.Caption = std::move(caption);
  entry.Verb = std::move(verb);
  // Reads the caption back from the entry, because the parameter has already been moved from.
  entry.HelpString = u"help for " + entry.Caption;
  entry.Enabled = true;
  return entry;
}

Menu WithSubMenu(Menu entry, std::vector<Menu> entries) {
  // Submenu entries are held by shared_ptr, so copies of a Menu share everything below their top
  // level.
  for (Menu& sub : entries) entry.SubMenu.push_back(std::make_shared<Menu>(std::move(sub)));
  return entry;
}

MENUITEMINFOW Read(HMENU menu, int position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  // Asks for type, state, id and submenu only; captions are read separately by Caption.
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
  EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info));
  return info;
}

std::u16string Caption(HMENU menu, int position) {
  WCHAR text[300];
  // The returned length sizes the string, so an entry without text, or a position that does not
  // exist, gives an empty one.
  return std::u16string(text, GetMenuStringW(menu, position, text, 300, MF_BYPOSITION));
}

// Holds a docs folder below a root, its shell folder object and an empty popup menu to fill.
class FolderMenuTest : public testing::NamespaceTest {
 protected:
  FolderMenuTest() {
    root_ = MakeRoot();
    docs_ = MakeFolder(*root_, FolderRecord(u"docs"));
    EXPECT_EQ(
        CreateShellFolderObject(docs_.get(), IID_PPV_ARGS(shell_folder_.ReleaseAndGetAddressOf())),
        S_OK);
    menu_ = CreatePopupMenu();
  }
  ~FolderMenuTest() override { DestroyMenu(menu_); }

  // The context menu of the children named by `records` of docs (the background for none), as
  // the shell gets it.
  ComPtr<IContextMenu> ContextMenu(const std::vector<ITEMDATA>& records) {
    ComPtr<IContextMenu> menu;
    void** out = reinterpret_cast<void**>(menu.ReleaseAndGetAddressOf());
    // The shell gets a background menu from CreateViewObject and an items' menu from
    // GetUIObjectOf, so the two cases take different calls.
    if (records.empty()) {
      EXPECT_EQ(shell_folder_->CreateViewObject(kOwner, IID_IContextMenu, out), S_OK);
      return menu;
    }
    // Owns the ID lists that `children` points to; growing the vector moves the owners but not the
    // lists, so the pointers stay good until the call.
    std::vector<IServer::OwnedIDList> ids;
    std::vector<PCUITEMID_CHILD> children;
    for (const ITEMDATA& record : records) {
      // The child object is needed only for its ID list and goes away at the end of the statement.
      ids.push_back(
          (record.Attributes & SFGAO_FOLDER)
              ? std::unique_ptr<CNSEItem>(MakeFolder(*docs_, record).release())->GetItemID()
              : std::unique_ptr<CNSEItem>(MakeFile(*docs_, record).release())->GetItemID());
      children.push_back(ids.back().get());
    }
    EXPECT_EQ(shell_folder_->GetUIObjectOf(kOwner, static_cast<UINT>(children.size()),
                                           children.data(), IID_IContextMenu, nullptr, out),
              S_OK);
    return menu;
  }

  static HRESULT Invoke(IContextMenu& menu, UINT offset) {
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof(info);
    info.hwnd = kOwner;
    // An entry is chosen by its offset from the first id given to QueryContextMenu, not by the id
    // itself: with a first id of 100, offset 3 means id 103.
    info.lpVerb = MAKEINTRESOURCEA(static_cast<WORD>(offset));
    return menu.InvokeCommand(&info);
  }
  static HRESULT Invoke(IContextMenu& menu, const char* verb) {
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof(info);
    info.hwnd = kOwner;
    info.lpVerb = verb;
    return menu.InvokeCommand(&info);
  }

  std::unique_ptr<COrvikTarnEZMFCFolder> root_;
  std::unique_ptr<COrvikTarnEZMFCFolder> docs_;
  // Declared after docs_ and so released before it, as it was created over that folder.
  ComPtr<IShellFolder> shell_folder_;
  HMENU menu_ = nullptr;
};

TEST_F(FolderMenuTest, TheServicesEntriesReplaceTheMenuWithEveryState) {
  Menu open = Entry(u"&Open", u"open");
  open.DefaultItem = true;
  Menu line = Entry(u"a caption that is not shown", u"");
  line.Separator = true;
  Menu disabled = Entry(u"Rename\tF2", u"rename");
  disabled.Enabled = false;
  Menu checked = Entry(u"Favorite", u"Tarn.Favorite");
  checked.Checked = true;
  Menu radio = Entry(u"Draft", u"Tarn.State.Draft");
  // Only the radio flag is set, yet the entry must also come out as checked, because either flag
  // shows the mark.
  radio.RadioChecked = true;
  Menu column = Entry(u"A && B \U0001F600", u"Tarn.Column");
  column.BarBreak = true;
  server_->answers().menu.Menu = {open, line, disabled, checked, radio, column};
  server_->answers().menu.Context = {0xC0, 0x01};
  // Must be gone afterwards: a successful answer replaces the whole menu instead of adding to it.
  ASSERT_TRUE(AppendMenuW(menu_, MF_STRING, 900, u"the shell's own"));

  ComPtr<IContextMenu> menu = ContextMenu({FileRecord(u"a.txt")});
  // The result is the number of ids used, and the separator takes one as well, which makes 6. The
  // position 3 is not where the entries go, as the menu is emptied first; it is only handed on to
  // the service.
  ASSERT_EQ(menu->QueryContextMenu(menu_, 3, kFirstId, kLastId, CMF_NORMAL | CMF_EXPLORE), 6);
  const auto calls = server_->CallsTo("GetMenuItems");
  ASSERT_EQ(calls.size(), 1u);
  // CMF_NORMAL is 0 and CMF_EXPLORE is 4.
  EXPECT_EQ(calls[0].arguments[3], "0x4");    // the flags
  EXPECT_EQ(calls[0].arguments[4], "3");      // the index
  EXPECT_EQ(calls[0].arguments[5], "32767");  // the ids available

  ASSERT_EQ(GetMenuItemCount(menu_), 6);  // the shell's entry went
  EXPECT_EQ(Caption(menu_, 0), u"&Open");
  EXPECT_EQ(Read(menu_, 0).fState, MFS_DEFAULT);
  EXPECT_EQ(Read(menu_, 1).fType, MFT_SEPARATOR);
  EXPECT_EQ(Read(menu_, 2).fState, MFS_DISABLED);
  EXPECT_EQ(Caption(menu_, 2), u"Rename\tF2");
  EXPECT_EQ(Read(menu_, 3).fState, MFS_CHECKED);
  EXPECT_EQ(Read(menu_, 3).fType, MFT_STRING);
  EXPECT_EQ(Read(menu_, 4).fState, MFS_CHECKED);
  EXPECT_EQ(Read(menu_, 4).fType, MFT_RADIOCHECK);
  EXPECT_EQ(Read(menu_, 5).fType, MFT_MENUBARBREAK);
  EXPECT_EQ(Caption(menu_, 5), u"A && B \U0001F600");
}

TEST_F(FolderMenuTest, OnlyExtendedVerbsAloneLeaveTheMenuAsItWas) {
  server_->answers().menu.Menu = {Entry(u"Open", u"open")};
  struct Row {
    UINT flags;
    bool asked;
  };
  // The folder compares the flags as a whole, so only CMF_EXTENDEDVERBS with no other bit is
  // skipped; any further bit makes it a normal request.
  for (const Row row : {Row{CMF_EXTENDEDVERBS, false}, Row{CMF_EXTENDEDVERBS | CMF_EXPLORE, true},
                        Row{CMF_EXTENDEDVERBS | CMF_ITEMMENU, true}}) {
    SCOPED_TRACE(row.flags);
    HMENU shown = CreatePopupMenu();
    AppendMenuW(shown, MF_STRING, 900, u"the shell's own");
    // The call log grows across the rows, so each row compares with the count it started from.
    const size_t before = server_->CallsTo("GetMenuItems").size();
    ComPtr<IContextMenu> menu = ContextMenu({FileRecord(u"a.txt")});
    EXPECT_EQ(menu->QueryContextMenu(shown, 0, kFirstId, kLastId, row.flags), row.asked ? 1 : 0);
    EXPECT_EQ(server_->CallsTo("GetMenuItems").size(), before + (row.asked ? 1 : 0));
    EXPECT_EQ(Caption(shown, 0), row.asked ? u"Open" : u"the shell's own");
    DestroyMenu(shown);
  }
}

TEST_F(FolderMenuTest, AFailedMenuKeepsTheShellsEntriesAndTheLastContext) {
  server_->answers().menu.Menu = {Entry(u"Version", u"Tarn.Version")};
  server_->answers().menu.Context = {0x0A};
  ComPtr<IContextMenu> first = ContextMenu({FileRecord(u"a.txt")});
  ASSERT_EQ(first->QueryContextMenu(menu_, 0, kFirstId, kLastId, CMF_NORMAL), 1);

  // The failed call returns before the menu is emptied and before the context is replaced, so both
  // keep what they had.
  server_->Fail("GetMenuItems", InvokeResult(E_FAIL, u"busy"));
  HMENU shown = CreatePopupMenu();
  AppendMenuW(shown, MF_STRING, 900, u"the shell's own");
  ComPtr<IContextMenu> second = ContextMenu({FileRecord(u"a.txt")});
  EXPECT_EQ(second->QueryContextMenu(shown, 0, kFirstId, kLastId, CMF_NORMAL), 0);
  EXPECT_EQ(Caption(shown, 0), u"the shell's own");
  DestroyMenu(shown);

  // Both menus belong to the same folder, so a command from the first one still travels with
  // context 0a after the second request failed.
  ASSERT_EQ(Invoke(*first.Get(), 0u), S_OK);
  const auto executed = server_->CallsTo("OnExecuteMenuItem");
  ASSERT_EQ(executed.size(), 1u);
  EXPECT_EQ(executed[0].arguments[2], "Version|Tarn.Version");
  EXPECT_EQ(executed[0].arguments[5], "0a");
}

// No entries is a valid answer, unlike a failed call: the shell's entry is removed and nothing
// takes its place.
TEST_F(FolderMenuTest, AnEmptyAnswerEmptiesTheMenu) {
  AppendMenuW(menu_, MF_STRING, 900, u"the shell's own");
  ComPtr<IContextMenu> menu = ContextMenu({});
  EXPECT_EQ(menu->QueryContextMenu(menu_, 0, kFirstId, kLastId, CMF_NORMAL), 0);
  EXPECT_EQ(GetMenuItemCount(menu_), 0);
  EXPECT_EQ(server_->CallsTo("GetMenuItems")[0].arguments[2], "[]");  // the background
}

TEST_F(FolderMenuTest, EveryLevelOfASubmenuIsExecutedWithTheSameContext) {
  server_->answers().menu.Menu = {WithSubMenu(
      Entry(u"Send to", u"Tarn.SendTo"),
      {Entry(u"Mail", u"Tarn.SendTo.Mail"),
       WithSubMenu(Entry(u"Archive", u"Tarn.SendTo.Archive"), {Entry(u"Zip", u"Tarn.Zip")})})};
  server_->answers().menu.Context = {0x7E};
  ComPtr<IContextMenu> menu = ContextMenu({FileRecord(u"a.txt"), FileRecord(u"b.txt")});
  // Ids are given out depth first: Send to 100, Mail 101, Archive 102, Zip 103. Entries that open
  // a submenu use an id too, hence 4.
  ASSERT_EQ(menu->QueryContextMenu(menu_, 0, 100, 200, CMF_NORMAL), 4);
  const HMENU send_to = GetSubMenu(menu_, 0);
  const HMENU archive = GetSubMenu(send_to, 1);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(Read(send_to, 0).wID, 101u);
  EXPECT_EQ(Read(archive, 0).wID, 103u);

  // Both logs are cleared so that the checks below see only what the three commands did.
  platform::ResetCursorsSet();
  platform::ResetForegroundGrants();
  // Offset 0 is "Send to" itself, so an entry that opens a submenu can be executed like the
  // others; 1 and 3 are entries one and two levels down.
  for (UINT offset : {0u, 1u, 3u}) ASSERT_EQ(Invoke(*menu.Get(), offset), S_OK);
  const auto executed = server_->CallsTo("OnExecuteMenuItem");
  ASSERT_EQ(executed.size(), 3u);
  EXPECT_EQ(executed[2].arguments[2], "Zip|Tarn.Zip");
  // The context belongs to the whole menu and not to an entry, so it is the same at each depth.
  for (const auto& call : executed) EXPECT_EQ(call.arguments[5], "7e");
  EXPECT_EQ(executed[0].arguments[4], "0x5A5A");  // the owner window
  // The wait cursor while each command ran, cleared after it.
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  EXPECT_EQ(platform::CursorsSet(),
            (std::vector<HCURSOR>{wait, nullptr, wait, nullptr, wait, nullptr}));
  EXPECT_EQ(platform::ForegroundGrants(), (std::vector<DWORD>(3, ASFW_ANY)));
}

// The verbs "delete" and "rename" are routed to OnDelete and OnRename, so the service does not get
// them as menu commands even though it supplied the entries.
TEST_F(FolderMenuTest, TheShellsVerbsInTheServicesMenuAreTheFrameworksCommands) {
  Menu remove = Entry(u"Delete", u"delete");
  Menu rename = Entry(u"Rename", u"rename");
  server_->answers().menu.Menu = {remove, rename};
  server_->answers().handled = false;
  ComPtr<IContextMenu> menu = ContextMenu({FileRecord(u"a.txt")});
  ASSERT_EQ(menu->QueryContextMenu(menu_, 0, kFirstId, kLastId, CMF_NORMAL), 2);
  ASSERT_EQ(Invoke(*menu.Get(), 0u), S_OK);
  ASSERT_EQ(Invoke(*menu.Get(), 1u), S_OK);
  EXPECT_EQ(server_->CallsTo("OnDelete").size(), 1u);
  EXPECT_EQ(server_->CallsTo("OnRename").size(), 1u);
  EXPECT_TRUE(server_->CallsTo("OnExecuteMenuItem").empty());

  // Without SFGAO_CANDELETE the entry does nothing.
  ComPtr<IContextMenu> locked = ContextMenu({FileRecord(u"locked.txt", SFGAO_CANCOPY)});
  // The same menu is filled a second time and still ends with two entries, because the fill
  // empties it first.
  ASSERT_EQ(locked->QueryContextMenu(menu_, 0, kFirstId, kLastId, CMF_NORMAL), 2);
  ASSERT_EQ(Invoke(*locked.Get(), 0u), S_OK);
  // Still the one call from before: the item offers only SFGAO_CANCOPY, so the command stops
  // before the service, although InvokeCommand reports S_OK.
  EXPECT_EQ(server_->CallsTo("OnDelete").size(), 1u);
}

// The verb is invoked with no QueryContextMenu before it, so the folder has no context to send and
// that argument is empty.
TEST_F(FolderMenuTest, TheShellsNewFolderCommandReachesTheServiceWithoutContext) {
  server_->answers().command_result.Status = 2;
  server_->answers().command_result.ItemsCreated = {FolderRecord(u"New folder")};
  ComPtr<IContextMenu> menu = ContextMenu({});
  ASSERT_EQ(Invoke(*menu.Get(), "NewFolder"), S_OK);
  // The verb is compared with its case, and an unknown one is still answered with S_OK, so only
  // the call count shows that nothing was sent.
  ASSERT_EQ(Invoke(*menu.Get(), "newfolder"),
            S_OK);  // another verb, which the folder does not know
  const auto executed = server_->CallsTo("OnExecuteMenuItem");
  ASSERT_EQ(executed.size(), 1u);
  EXPECT_EQ(executed[0].arguments[2], "NewFolder|Platform.NewFolder");
  EXPECT_EQ(executed[0].arguments[5], "");
}

// The folder's own answers, which the shell's InvokeCommand does not pass on.
class FolderCommandTest : public FolderMenuTest {
 protected:
  // Fills the folder's menu from the service's answer and chooses entry `offset`.
  BOOL Execute(UINT offset, const std::vector<ITEMDATA>& items = {}) {
    // These outlive the OnExecuteMenuItem call below, since the chosen item is looked up in
    // `commands` and passed on as a pointer.
    CShellMenuBitmaps bitmaps;
    CShellMenuCommands commands(kFirstId, kLastId, bitmaps);
    CShellMenu menu(menu_, commands);
    CGetMenuitemsEventArgs get;
    get.Menu = &menu;
    get.CommandIdsAvailable = commands.Available();
    // Asks for the menu without any items, whatever `items` holds; only the command itself
    // receives them.
    docs_->GetMenuItems(get);
    CExecuteMenuitemsEventArgs run;
    run.Item = commands.ItemAt(offset);
    // Keeps the items alive during the command, because the argument's list holds plain pointers.
    std::vector<std::unique_ptr<CNSEItem>> owned;
    for (const ITEMDATA& record : items) {
      owned.emplace_back(MakeFile(*docs_, record).release());
      run.Items.AddTail(owned.back().get());
    }
    return docs_->OnExecuteMenuItem(run);
  }
};

TEST_F(FolderCommandTest, TheStatusOfTheAnswerDecides) {
  server_->answers().menu.Menu = {Entry(u"Version", u"Tarn.Version"), Entry(u"-", u"")};
  server_->answers().menu.Menu[1].Separator = true;
  struct Row {
    const char* name;
    int status;
    BOOL answer;
  };
  // Status 0 counts as accepted because the service carries on by itself, so only 1 gives FALSE.
  for (const Row& row :
       {Row{"asynchronous", 0, TRUE}, Row{"failure", 1, FALSE}, Row{"success", 2, TRUE}}) {
    SCOPED_TRACE(row.name);
    server_->answers().command_result.Status = row.status;
    EXPECT_EQ(Execute(0, {FileRecord(u"a.txt")}), row.answer);
  }
  const size_t sent = server_->CallsTo("OnExecuteMenuItem").size();
  // The unchanged call count shows that the separator was turned away before the service was
  // asked.
  EXPECT_EQ(Execute(1), FALSE);  // a separator is no command
  EXPECT_EQ(server_->CallsTo("OnExecuteMenuItem").size(), sent);
  // A call that fails outright gives FALSE as well, whatever status was set for the answer.
  server_->Fail("OnExecuteMenuItem", InvokeResult(E_FAIL, u"down"));
  EXPECT_EQ(Execute(0), FALSE);
}

// The two commands answer differently: OnDelete gives TRUE once the call succeeds, even when the
// service says it did not handle it, while OnRename returns what the service said.
TEST_F(FolderCommandTest, DeleteAnswersTheCallAndRenameTheServicesWord) {
  CExecuteMenuitemsEventArgs args;
  CShellMenuItem chosen(nullptr, 0, u"delete", u"delete", u"delete");
  args.Item = &chosen;
  server_->answers().handled = false;
  EXPECT_EQ(docs_->OnDelete(args), TRUE);
  EXPECT_EQ(docs_->OnRename(args), FALSE);
  server_->answers().handled = true;
  EXPECT_EQ(docs_->OnRename(args), TRUE);
  server_->Fail("OnDelete", InvokeResult(E_FAIL, u"locked"));
  EXPECT_EQ(docs_->OnDelete(args), FALSE);
}

// What the shell heard, as "<event> <first list's last name>".
class Announcements {
 public:
  explicit Announcements(PCIDLIST_ABSOLUTE folder) {
    // An invisible window whose only purpose is to receive the notification messages.
    window_ = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // TRUE includes everything below the folder, not just the folder itself.
    const SHChangeNotifyEntry entry{folder, TRUE};
    registration_ = SHChangeNotifyRegister(window_, SHCNRF_ShellLevel | SHCNRF_NewDelivery,
                                           SHCNE_ALLEVENTS, WM_USER, 1, &entry);
  }
  ~Announcements() {
    // The registration goes first, so no notification is sent to a window that no longer exists.
    SHChangeNotifyDeregister(registration_);
    DestroyWindow(window_);
  }
  std::vector<LONG> Events() {
    std::vector<LONG> events;
    MSG message;
    // Takes only what is already queued and does not wait; PM_REMOVE makes a second call return
    // new events only.
    while (PeekMessageW(&message, window_, WM_USER, WM_USER, PM_REMOVE)) {
      PIDLIST_ABSOLUTE* lists = nullptr;
      LONG event = 0;
      // With SHCNRF_NewDelivery the message carries a handle and a process id instead of the data,
      // which can be read only between Lock and Unlock. The event is copied out for that reason.
      HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(message.wParam),
                                              static_cast<DWORD>(message.lParam), &lists, &event);
      if (lock == nullptr) continue;
      events.push_back(event);
      SHChangeNotification_Unlock(lock);
    }
    return events;
  }

 private:
  HWND window_ = nullptr;
  ULONG registration_ = 0;
};

TEST_F(FolderCommandTest, ANewFolderIsShownSelectedWithItsNameOpenForEditing) {
  server_->answers().children = {FileRecord(u"a.txt"), FileRecord(u"b.txt")};
  ComPtr<IShellView> view;
  ASSERT_EQ(shell_folder_->CreateViewObject(kOwner, IID_PPV_ARGS(view.ReleaseAndGetAddressOf())),
            S_OK);
  const FOLDERSETTINGS settings{FVM_DETAILS, 0};
  HWND window = nullptr;
  ASSERT_EQ(view->CreateViewWindow(nullptr, &settings, nullptr, nullptr, &window), S_OK);
  ComPtr<platform::IShellViewContents> contents;
  ASSERT_EQ(view.As(&contents), S_OK);
  const IServer::OwnedIDList a = MakeFile(*docs_, FileRecord(u"a.txt"))->GetItemID();
  // Selecting a.txt beforehand lets the end of the test show that the new folder replaces the
  // selection instead of joining it.
  ASSERT_EQ(view->SelectItem(a.get(), SVSI_SELECT), S_OK);
  const IServer::OwnedIDList docs_list = docs_->GetAbsoluteIDList();
  // Registered after the view is set up and just before the command, so that the list holds what
  // the command announced.
  Announcements announced(docs_list.get());

  server_->answers().menu.Menu = {Entry(u"New folder", u"Platform.NewFolder")};
  server_->answers().command_result.Status = 2;
  server_->answers().command_result.ItemsCreated = {FolderRecord(u"New folder")};
  const size_t reported = server_->CallsTo("OnNewItemPidls").size();
  ASSERT_EQ(Execute(0), TRUE);

  // The created folder is reported to the service once, as an enumerated child would be.
  EXPECT_EQ(server_->CallsTo("OnNewItemPidls").size(), reported + 1);
  EXPECT_EQ(announced.Events(), std::vector<LONG>{SHCNE_MKDIR});
  UINT count = 0;
  contents->GetItemCount(&count);
  // The two files plus the new folder, which the view took in without being opened again.
  ASSERT_EQ(count, 3u);
  UINT edited = 0;
  ASSERT_EQ(contents->GetEditedItem(&edited), S_OK);
  LPWSTR name = nullptr;
  contents->GetItem(edited, nullptr, &name, nullptr);
  EXPECT_EQ(std::u16string(name), u"New folder");
  CoTaskMemFree(name);
  // Exactly one row may be selected, the one whose name is being edited.
  for (UINT i = 0; i < count; ++i) {
    BOOL selected = FALSE;
    contents->IsItemSelected(i, &selected);
    EXPECT_EQ(selected != FALSE, i == edited) << i;
  }
  view->DestroyViewWindow();
}

TEST_F(FolderCommandTest, ANewFolderAnswerThatIsNotOneFolderAddsNothing) {
  server_->answers().menu.Menu = {Entry(u"New folder", u"Platform.NewFolder")};
  struct Row {
    const char* name;
    int status;
    std::vector<ITEMDATA> created;
  };
  // Each row breaks one condition: exactly one item, a folder, and status 2. An ordinary entry
  // answers TRUE for status 0, but here there must be a finished folder to show.
  const Row rows[] = {
      {"two items", 2, {FolderRecord(u"x"), FolderRecord(u"y")}},
      {"a file", 2, {FileRecord(u"x.txt")}},
      {"asynchronous", 0, {FolderRecord(u"x")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server_->answers().command_result.Status = row.status;
    server_->answers().command_result.ItemsCreated = row.created;
    const size_t reported = server_->CallsTo("OnNewItemPidls").size();
    EXPECT_EQ(Execute(0), FALSE);
    EXPECT_EQ(server_->CallsTo("OnNewItemPidls").size(), reported);
  }
  // Now the answer itself is right and only the report to the service fails, which is enough to
  // refuse the command.
  server_->answers().command_result.ItemsCreated = {FolderRecord(u"x")};
  server_->answers().command_result.Status = 2;
  server_->Fail("OnNewItemPidls", InvokeResult(E_FAIL, u"gone"));
  EXPECT_EQ(Execute(0), FALSE);
}

// A 1 x 1 PNG, as a service sends an entry's bitmap.
const std::vector<BYTE> kPicture = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
    0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST_F(FolderMenuTest, ABitmapThatDoesNotDecodeLeavesItsEntryWithoutOne) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // as the shell's thread has
  Menu pictured = Entry(u"Archive", u"Tarn.SendTo.Archive");
  pictured.Bitmap = kPicture;
  Menu broken = Entry(u"Folder", u"Tarn.SendTo.Folder");
  // Begins with the same four bytes as kPicture and then breaks off, so the decoder has no picture
  // to read.
  broken.Bitmap = {0x89, 0x50, 0x4E, 0x47, 0x00};
  // Gives the entry a state to check, so the test can tell a lost bitmap from a lost entry.
  broken.Checked = true;
  server_->answers().menu.Menu = {pictured, broken};
  ComPtr<IContextMenu> menu = ContextMenu({FileRecord(u"a.txt")});
  ASSERT_EQ(menu->QueryContextMenu(menu_, 0, kFirstId, kLastId, CMF_NORMAL), 2);
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_CHECKMARKS | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoW(menu_, 0, TRUE, &info));
  // The entry's picture is read from the unchecked mark's bitmap; the checked one stays null.
  EXPECT_NE(info.hbmpUnchecked, nullptr);
  EXPECT_EQ(info.hbmpChecked, nullptr);
  ASSERT_TRUE(GetMenuItemInfoW(menu_, 1, TRUE, &info));
  EXPECT_EQ(info.hbmpUnchecked, nullptr);
  EXPECT_EQ(info.fState, MFS_CHECKED);  // the rest of the entry as the service said
  CoUninitialize();
}

TEST_F(FolderMenuTest, AMenuNestedTenThousandDeepIsBuiltWithoutRecursion) {
  Menu deepest = Entry(u"bottom", u"Tarn.Bottom");
  auto top = std::make_shared<Menu>(Entry(u"level", u"Tarn.Level"));
  Menu* level = top.get();
  // Starts at 1 because `top` is the first level: 9999 more make 10000, and the bottom entry makes
  // 10001.
  for (int depth = 1; depth < 10000; ++depth) {
    level->SubMenu.push_back(std::make_shared<Menu>(Entry(u"level", u"Tarn.Level")));
    level = level->SubMenu.back().get();
  }
  level->SubMenu.push_back(std::make_shared<Menu>(deepest));
  // Copies only the top entry; the levels below are shared with `top` through their pointers.
  server_->answers().menu.Menu = {*top};
  ComPtr<IContextMenu> menu = ContextMenu({});
  EXPECT_EQ(menu->QueryContextMenu(menu_, 0, kFirstId, kLastId, CMF_NORMAL), 10001);
  WCHAR verb[32];
  // Offsets count from 0, so 10000 is the last of the 10001 entries and must be the deepest one.
  ASSERT_EQ(menu->GetCommandString(10000, GCS_VERBW, nullptr, reinterpret_cast<char*>(verb), 32),
            S_OK);
  EXPECT_EQ(std::u16string(verb), u"Tarn.Bottom");
  // Taken apart level by level too, as a shared entry's owners go.
  server_->answers().menu.Menu.clear();
  // Letting the chain go all at once would run one destructor inside another for each level and
  // could exhaust the stack, so each entry loses its child before it is freed.
  for (auto* unlink = top.get(); !unlink->SubMenu.empty();) {
    std::shared_ptr<Menu> next = std::move(unlink->SubMenu.front());
    unlink->SubMenu.clear();
    // The raw pointer has to be taken before the move below empties `next`; that assignment then
    // frees the entry above, which has no children left.
    unlink = next.get();
    top = std::move(next);
  }
}

// Ids 1 to 1000 serve the first 1000 of 5000 entries. From there on no entry can be added, and the
// query reports E_FAIL while the menu keeps those that fitted.
TEST_F(FolderMenuTest, MoreEntriesThanTheShellReservedFailTheMenu) {
  server_->answers().menu.Menu.assign(5000, Entry(u"entry", u"Tarn.Entry"));
  ComPtr<IContextMenu> menu = ContextMenu({});
  EXPECT_EQ(menu->QueryContextMenu(menu_, 0, kFirstId, 1000, CMF_NORMAL), E_FAIL);
  EXPECT_EQ(GetMenuItemCount(menu_), 1000);  // what fits is shown
}

TEST_F(FolderMenuTest, ARenameTakesTheServicesRecordAndForgetsTheOldPath) {
  const auto folder = MakeFolder(*docs_, FolderRecord(u"old"));
  CString before;
  // Asking for the path before the rename gives the folder the chance to keep it, so the last
  // check would catch an old path that was not dropped.
  folder->GetPath(before);
  EXPECT_EQ(before, workspace_ + u"\\docs\\old");

  struct Row {
    const char* name;
    std::optional<ITEMDATA> answer;
    BOOL renamed;
  };
  ITEMDATA other = FolderRecord(u"new");
  // The name is the one asked for, but the Id is not this folder's, so the record must be refused.
  other.Id = u"id-someone-else";
  ITEMDATA now_a_file = FolderRecord(u"new");
  // This value lacks the SFGAO_FOLDER bit, so the record describes a file, which a folder object
  // cannot become.
  now_a_file.Attributes = 0x37;
  const Row rows[] = {
      {"no item in the answer", std::nullopt, FALSE},
      {"another item's record", other, FALSE},
      {"a file for a folder", now_a_file, FALSE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server_->answers().changed_item = row.answer;
    CChangeNameEventArgs args{kOwner, u"new"};
    EXPECT_EQ(folder->OnChangeName(args), row.renamed);
    // A refused answer must leave the old record in place and not just return FALSE.
    EXPECT_EQ(folder->GetItemData().Name, u"old");
  }

  // Built like the folder's own record, with only the name changed afterwards, so the Id still
  // matches and the answer is accepted.
  ITEMDATA renamed = FolderRecord(u"old");
  renamed.Name = u"new";
  server_->answers().changed_item = renamed;
  const size_t reported = server_->CallsTo("OnNewItemPidls").size();
  CChangeNameEventArgs args{kOwner, u"new"};
  ASSERT_EQ(folder->OnChangeName(args), TRUE);
  EXPECT_EQ(folder->GetItemData().Name, u"new");
  EXPECT_EQ(server_->CallsTo("OnChangeName").back().arguments[3], "new");
  // The renamed folder has a new place in the namespace, so it is reported to the service like a
  // new item.
  EXPECT_EQ(server_->CallsTo("OnNewItemPidls").size(), reported + 1);
  CString after;
  folder->GetPath(after);
  EXPECT_EQ(after, workspace_ + u"\\docs\\new");
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
