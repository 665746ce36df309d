// Drag and drop and the clipboard through the framework, with the recording server as the
// service.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "folder/testing/namespace_fixture.h"
#include "framework/clipboard_commands.h"
#include "framework/nse_data_object.h"
#include "framework/shell_folder_object.h"
#include "platform/clipboard.h"
#include "platform/context_menu.h"
#include "platform/drag_drop.h"
#include "platform/drop_files.h"
#include "platform/path.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::FileRecord;
using testing::FolderRecord;

CLIPFORMAT Registered(LPCWSTR name) {
  return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

// A data object as another program offers one: the paths when there are any.
ComPtr<IDataObject> ForeignObject(const std::vector<std::u16string>* paths) {
  // Created with no folder, items or inner object, so it offers no format of its own; passing null
  // `paths` gives a test a drag that carries nothing.
  ComPtr<IDataObject> data;
  EXPECT_EQ(
      SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_PPV_ARGS(data.ReleaseAndGetAddressOf())),
      S_OK);
  if (paths != nullptr) {
    HDROP drop = platform::CreateDropFiles(*paths);
    // The call is given a pointer and a size rather than the handle. The block therefore stays
    // owned here and is unlocked and freed straight after, while the data object goes to the
    // caller.
    platform::SetGlobalData(data.Get(), CF_HDROP, GlobalLock(drop), GlobalSize(drop));
    GlobalUnlock(drop);
    GlobalFree(drop);
  }
  return data;
}

// Fixture with a root and a folder "docs" below it, plus helpers that reach both through shell
// interfaces. docs_ is built from *root_, so root_ has to be declared first: members are
// initialised in that order and destroyed in the reverse one.
class FolderTransferTest : public testing::NamespaceTest {
 protected:
  FolderTransferTest() : root_(MakeRoot()), docs_(MakeFolder(*root_, FolderRecord(u"docs"))) {}

  // Gets the target the way a shell does: wraps the folder in a shell folder object and asks that
  // for a view object of type IDropTarget. The owner window is null, which is why the drag states
  // below read window=0x0.
  ComPtr<IDropTarget> DropTargetOf(COrvikTarnEZMFCFolder& folder) {
    ComPtr<IShellFolder> shell_folder;
    EXPECT_EQ(CreateShellFolderObject(&folder, IID_PPV_ARGS(shell_folder.ReleaseAndGetAddressOf())),
              S_OK);
    ComPtr<IDropTarget> target;
    EXPECT_EQ(
        shell_folder->CreateViewObject(nullptr, IID_PPV_ARGS(target.ReleaseAndGetAddressOf())),
        S_OK);
    return target;
  }

  // A data object for files of docs, as the shell asks the folder for one.
  ComPtr<IDataObject> DataObjectOf(std::vector<std::u16string> names,
                                   CNSEDataObject::Origin origin = CNSEDataObject::Origin::kShell) {
    // The items are handed over with the vector, so the data object takes them from here; docs_ is
    // passed as a plain pointer and stays with the fixture.
    std::vector<std::unique_ptr<CNSEItem>> items;
    for (const std::u16string& name : names)
      items.emplace_back(MakeFile(*docs_, FileRecord(name)).release());
    ComPtr<CNSEDataObject> data;
    EXPECT_EQ(CNSEDataObject::Create(docs_.get(), std::move(items), origin,
                                     data.ReleaseAndGetAddressOf()),
              S_OK);
    return ComPtr<IDataObject>(data.Get());
  }

  // The drag state the last call of `operation` sent.
  std::string SentDrag(std::string_view operation) const {
    // The drag state is the last argument of a recorded call. Without a call the text "no call"
    // comes back, so a comparison fails readably instead of reading the end of an empty list.
    auto calls = server_->CallsTo(operation);
    return calls.empty() ? "no call" : calls.back().arguments.back();
  }

  std::unique_ptr<COrvikTarnEZMFCFolder> root_;
  std::unique_ptr<COrvikTarnEZMFCFolder> docs_;
};

TEST_F(FolderTransferTest, DragFromTheDesktopSendsEveryPathWholeAndShowsTheServicesEffect) {
  // 12 characters of folder, 280 of name and 4 of extension make 296, more than MAX_PATH (260), so
  // a path cut to a fixed buffer would show in the comparison below.
  const std::u16string long_path = u"Z:\\home\\ann\\" + std::u16string(280, u'x') + u".txt";
  const std::vector<std::u16string> paths = {u"Z:\\home\\ann\\a.txt", long_path};
  ComPtr<IDataObject> data = ForeignObject(&paths);
  server_->answers().effect = DROPEFFECT_MOVE;
  ComPtr<IDropTarget> target = DropTargetOf(*docs_);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, {10, 20}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  // 0x3 is the offered DROPEFFECT_COPY (1) with DROPEFFECT_MOVE (2), and 0x1 is MK_LBUTTON. The
  // service sees what the source allows, while the caller gets back the service's choice, a move.
  EXPECT_EQ(SentDrag("DragEnter"),
            "effect=0x3 keys=0x1 x=10 y=20 window=0x0 data=hdrop=[Z:\\home\\ann\\a.txt, " +
                platform::Utf16ToUtf8(long_path) + "]");

  // Each movement asks again; the drop carries the drag's button.
  server_->answers().effect = DROPEFFECT_COPY;
  // `effect` is both input and output: the call before left the service's single effect in it, so
  // the allowed effects are set anew ahead of the next call.
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->DragOver(MK_LBUTTON | MK_CONTROL, {11, 21}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->Drop(data.Get(), MK_CONTROL, {11, 21}, &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_EQ(server_->CallsTo("DragOver").size(), 1u);
  // These 17 characters pin the effect and end at the 0 of "0x"; the next line checks the key
  // value itself. Drop was given MK_CONTROL (8) alone, yet 0x9 is sent, because MK_LBUTTON (1) is
  // kept from the drag.
  EXPECT_EQ(SentDrag("DragDrop").substr(0, 17), "effect=0x3 keys=0");
  EXPECT_NE(SentDrag("DragDrop").find("keys=0x9"), std::string::npos);
}

// Each row enters a folder and drops on it, then counts the DragDrop calls. A drop reaches the
// service when DragEnter came back with an effect and the object has a format to send. The row
// without formats shows the two apart: its effect is a copy, yet nothing is sent.
TEST_F(FolderTransferTest, DropSendsOnlyWhatTheServiceAcceptedAndTheObjectCarries) {
  const std::vector<std::u16string> paths = {u"Z:\\home\\ann\\a.txt"};
  struct Row {
    const char* name;
    bool has_paths;
    DWORD service_effect;
    bool enter_fails;
    bool dropped;
  } rows[] = {
      {"paths the service accepts", true, DROPEFFECT_COPY, false, true},
      {"no formats: asked, but nothing dropped", false, DROPEFFECT_COPY, false, false},
      {"the service refuses", true, DROPEFFECT_NONE, false, false},
      {"the service cannot be asked", true, DROPEFFECT_COPY, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder for each row, so that the drag state left by one row cannot decide the next.
    std::unique_ptr<COrvikTarnEZMFCFolder> folder = MakeFolder(*root_, FolderRecord(u"target"));
    server_->answers().effect = row.service_effect;
    // Set in every row, with S_OK where nothing is to fail, so that the result does not depend on
    // the order of the rows.
    server_->Fail("DragEnter", row.enter_fails ? InvokeResult(E_FAIL) : InvokeResult(S_OK));
    // The server's record runs on through the rows, so the check at the end compares with the
    // count taken here.
    const size_t drops = server_->CallsTo("DragDrop").size();
    ComPtr<IDataObject> data = ForeignObject(row.has_paths ? &paths : nullptr);
    ComPtr<IDropTarget> target = DropTargetOf(*folder);
    DWORD effect = DROPEFFECT_COPY;
    // DragEnter reports S_OK even when the service call fails; the refusal shows in the effect,
    // which becomes DROPEFFECT_NONE.
    ASSERT_EQ(target->DragEnter(data.Get(), MK_LBUTTON, {0, 0}, &effect), S_OK);
    EXPECT_EQ(effect, row.enter_fails ? DROPEFFECT_NONE : row.service_effect);
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target->Drop(data.Get(), 0, {0, 0}, &effect), S_OK);
    EXPECT_EQ(server_->CallsTo("DragDrop").size() - drops, row.dropped ? 1u : 0u);
  }
}

// No drag precedes this paste, so the folder has no earlier answer to go by. The test expects a
// DragEnter before the drop, both with the cut's effect 0x2 (DROPEFFECT_MOVE), no keys and the
// point 0,0.
TEST_F(FolderTransferTest, PasteIntoAFolderNeverDraggedOverAsksTheServiceFirst) {
  std::vector<std::unique_ptr<CNSEItem>> items;
  items.emplace_back(MakeFile(*docs_, FileRecord(u"a.txt")).release());
  server_->answers().data_object.HasStringData = true;
  server_->answers().data_object.StringData = u"items";
  ASSERT_EQ(CutOrCopyToClipboard(docs_.get(), std::move(items), true), S_OK);
  server_->answers().effect = DROPEFFECT_MOVE;
  std::unique_ptr<COrvikTarnEZMFCFolder> target = MakeFolder(*root_, FolderRecord(u"target"));
  ASSERT_EQ(PasteFromClipboard(target.get(), {}, nullptr), S_OK);
  EXPECT_EQ(SentDrag("DragEnter"), "effect=0x2 keys=0x0 x=0 y=0 window=0x0 data=string=items");
  EXPECT_EQ(SentDrag("DragDrop"), "effect=0x2 keys=0x0 x=0 y=0 window=0x0 data=string=items");
  // Empties the clipboard, which is shared beyond this test, so that the object made from docs_
  // does not stay on it after the fixture's folders are gone.
  OleSetClipboard(nullptr);
}

TEST_F(FolderTransferTest, ContextMenuVerbsCopyAndPasteThroughTheClipboard) {
  ComPtr<IShellFolder> shell_folder;
  ASSERT_EQ(
      CreateShellFolderObject(docs_.get(), IID_PPV_ARGS(shell_folder.ReleaseAndGetAddressOf())),
      S_OK);
  // Runs one verb on one child, from item to ID list to context menu to InvokeCommand. A failed
  // ASSERT_EQ in here leaves the lambda and not the test, so the checks after the call still run.
  auto invoke = [&](const ITEMDATA& record, const char* verb) {
    // The cast gives both branches of the conditional one type, CNSEItem*, since a folder pointer
    // and a file pointer have no common type by themselves.
    std::unique_ptr<CNSEItem> item(
        record.Attributes & SFGAO_FOLDER
            ? static_cast<CNSEItem*>(MakeFolder(*docs_, record).release())
            : MakeFile(*docs_, record).release());
    // `ids` below holds a bare pointer into this list, so `id` has to live until GetUIObjectOf has
    // returned.
    std::unique_ptr<ITEMIDLIST> id = item->GetItemID();
    PCUITEMID_CHILD ids[] = {id.get()};
    ComPtr<IContextMenu> menu;
    ASSERT_EQ(shell_folder->GetUIObjectOf(nullptr, 1, ids, IID_IContextMenu, nullptr,
                                          reinterpret_cast<void**>(menu.ReleaseAndGetAddressOf())),
              S_OK);
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof(info);
    info.lpVerb = verb;
    EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
  };
  invoke(FileRecord(u"a.txt"), "copy");
  ComPtr<IDataObject> clipboard;
  ASSERT_EQ(OleGetClipboard(clipboard.ReleaseAndGetAddressOf()), S_OK);
  DWORD preferred = 0;
  ASSERT_EQ(
      platform::GetDwordData(clipboard.Get(), Registered(CFSTR_PREFERREDDROPEFFECT), &preferred),
      S_OK);
  // A copy prefers 1 | 4 = 5, copy or link; a cut would prefer a move.
  EXPECT_EQ(preferred, DROPEFFECT_COPY | DROPEFFECT_LINK);

  // Pasted into the one selected folder, which is asked first.
  server_->answers().effect = DROPEFFECT_COPY;
  // Set after the copy was made, so the object already on the clipboard does not gain the string,
  // and the paste below has nothing to drop.
  server_->answers().data_object.HasStringData = true;
  invoke(FolderRecord(u"sub"), "paste");
  EXPECT_EQ(server_->CallsTo("DragEnter").size(), 1u);
  EXPECT_EQ(server_->CallsTo("DragDrop").size(), 0u);  // the copied object carries nothing
  OleSetClipboard(nullptr);
}

// The host process decides whether InitDataObject is called. Where it is, the service's formats
// can be had; where it is not, they answer DV_E_FORMATETC. The shell's ID list is offered in all
// three hosts.
TEST_F(FolderTransferTest, DataObjectCarriesTheServicesFormatsOutsideApplications) {
  struct Row {
    const char* name;
    const char16_t* host;
    bool asks;
  } rows[] = {
      {"the file manager", testing::kExplorerHost, true},
      {"the test shell emulator", testing::kEmulatorHost, true},
      {"an application's dialog", testing::kApplicationHost, false},
  };
  server_->answers().data_object.HasHDROPData = true;  // with no paths: an empty list
  server_->answers().data_object.HasStringData = true;
  server_->answers().data_object.StringData = u"tarn";
  server_->answers().data_object.HasFileData = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The host has to be set before the data object is made, since the service is asked during its
    // creation: the count is compared right after that.
    RunAs(row.host);
    const size_t asked = server_->CallsTo("InitDataObject").size();
    ComPtr<IDataObject> data = DataObjectOf({u"a.txt"});
    EXPECT_EQ(server_->CallsTo("InitDataObject").size() - asked, row.asks ? 1u : 0u);
    FORMATETC ids = platform::ContentFormat(Registered(CFSTR_SHELLIDLIST), TYMED_HGLOBAL);
    EXPECT_EQ(data->QueryGetData(&ids), S_OK);
    const HRESULT offered = row.asks ? S_OK : DV_E_FORMATETC;
    FORMATETC paths = platform::ContentFormat(CF_HDROP, TYMED_HGLOBAL);
    STGMEDIUM medium{};
    // GetData must agree with the host's row. After S_OK the medium belongs to the caller, so the
    // releases below stand inside the `asks` branches; after a failure there is nothing to
    // release.
    ASSERT_EQ(data->GetData(&paths, &medium), offered);
    if (row.asks) {
      // Index 0xFFFFFFFF asks DragQueryFileW for the number of files. Zero here means the format
      // is present with an empty list, not that it is absent.
      EXPECT_EQ(DragQueryFileW(medium.hGlobal, 0xFFFFFFFF, nullptr, 0), 0u);
      ReleaseStgMedium(&medium);
    }
    FORMATETC text =
        platform::ContentFormat(Registered(u"OrvikTarnStringDataFormat20160121"), TYMED_HGLOBAL);
    ASSERT_EQ(data->GetData(&text, &medium), offered);
    // "tarn" has 4 characters, and with the NUL that makes 5 of 2 bytes each: 10.
    if (row.asks) {
      // The text and its NUL, the block exactly that long.
      EXPECT_EQ(GlobalSize(medium.hGlobal), 10u);
      EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(medium.hGlobal))), u"tarn");
      GlobalUnlock(medium.hGlobal);
      ReleaseStgMedium(&medium);
    }
    FORMATETC descriptors =
        platform::ContentFormat(Registered(CFSTR_FILEDESCRIPTORW), TYMED_HGLOBAL);
    EXPECT_EQ(data->QueryGetData(&descriptors), offered);
  }
}

// Each row writes the effects a drop target would leave on the object, then reports the drop and
// reads the delete flag sent. For the clipboard a move also needs Paste Succeeded, so the third
// row sends "false"; for a drag the performed move is enough. With no performed effect and a
// preferred effect of none, the service is not called.
TEST_F(FolderTransferTest, OutcomeDeletesTheSourceOnlyAfterACompletedMove) {
  struct Row {
    const char* name;
    CNSEDataObject::Origin origin;
    std::optional<DWORD> preferred;
    std::optional<DWORD> performed;
    bool paste_succeeded;
    const char* sent;  // the delete flag, or no call
  } rows[] = {
      {"a cut pasted with a move", CNSEDataObject::Origin::kClipboardCommand, DROPEFFECT_MOVE,
       DROPEFFECT_MOVE, true, "true"},
      {"a copy pasted", CNSEDataObject::Origin::kClipboardCommand,
       DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_COPY, true, "false"},
      {"a cut moved without Paste Succeeded", CNSEDataObject::Origin::kClipboardCommand,
       DROPEFFECT_MOVE, DROPEFFECT_MOVE, false, "false"},
      {"a drag moved", CNSEDataObject::Origin::kShell, std::nullopt, DROPEFFECT_MOVE, false,
       "true"},
      {"a drag copied", CNSEDataObject::Origin::kShell, std::nullopt, DROPEFFECT_COPY, false,
       "false"},
      {"no effect preferred and none performed", CNSEDataObject::Origin::kShell, DROPEFFECT_NONE,
       std::nullopt, false, "no call"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ComPtr<IDataObject> data = DataObjectOf({u"a.txt"}, row.origin);
    auto set = [&](LPCWSTR format, DWORD value) {
      ASSERT_EQ(platform::SetGlobalData(data.Get(), Registered(format), &value, sizeof value),
                S_OK);
    };
    if (row.preferred) set(CFSTR_PREFERREDDROPEFFECT, *row.preferred);
    if (row.performed) set(CFSTR_PERFORMEDDROPEFFECT, *row.performed);
    // Paste Succeeded carries the performed effect as its value, so a row that sets
    // `paste_succeeded` must give `performed` too.
    if (row.paste_succeeded) set(CFSTR_PASTESUCCEEDED, *row.performed);
    const size_t before = server_->CallsTo("OnExternalDrop").size();
    CNSEDragEventArgs args;
    args.DataObject = data.Get();
    docs_->OnExternalDrop(args);
    const auto calls = server_->CallsTo("OnExternalDrop");
    // Compared with the count from before, since the last call on record may belong to an earlier
    // row.
    EXPECT_EQ(calls.size() > before ? calls.back().arguments[2] : "no call", row.sent);
  }
  // Each effect written schedules the object's own outcome report, which holds it until its
  // timer fires: let those run out, as a host's message loop would.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
  MSG message;
  // PeekMessageW returns at once when the queue is empty, so the loop ends on time; a blocking
  // GetMessageW could wait past the end for a message that does not come.
  while (std::chrono::steady_clock::now() < end) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

TEST_F(FolderTransferTest, FileContentIsReadOnlyAtItsPath) {
  namespace fs = std::filesystem;
  // The process ID in the name keeps test processes that run at the same time out of each other's
  // folder.
  const fs::path folder = fs::temp_directory_path() / ("tarn-transfer-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "a.txt") << "content";
  chmod((folder / "a.txt").c_str(), 0444);
  // The service names the workspace by a Windows path, so the POSIX folder is converted; the
  // root's a.txt then resolves to the file written above.
  server_->answers().workspace_location = platform::PosixToWindowsPath(folder.string());
  std::unique_ptr<COrvikTarnEZMFCFile> file = MakeFile(*root_, FileRecord(u"a.txt"));

  ComPtr<IStream> stream;
  // Attach takes over the reference GetStream returns; assigning the raw pointer would add a
  // second one and leak the stream.
  stream.Attach(file->GetStream());
  ASSERT_TRUE(stream);
  EXPECT_EQ(server_->CallsTo("GetStream").size(), 1u);
  char read[16] = {};
  ULONG count = 0;
  EXPECT_EQ(stream->Read(read, sizeof read, &count), S_OK);
  EXPECT_EQ(std::string(read, count), "content");
  EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  stream.Reset();

  // When the service fails, no stream is returned even though the file is still on disk. A null
  // descriptor is turned down with FALSE before the service is called, as the count of zero shows.
  server_->Fail("GetStream", E_FAIL);
  EXPECT_EQ(file->GetStream(), nullptr);
  EXPECT_EQ(file->GetFileDescriptor(nullptr), FALSE);
  EXPECT_EQ(server_->CallsTo("GetFileDescriptor").size(), 0u);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
