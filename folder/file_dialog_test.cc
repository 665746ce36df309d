// The namespace in an application's Open and Save dialogs: the platform's common dialog shows a
// folder of the namespace, and OK tells the service which file is about to be opened or saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folder/folder.h"
#include "folder/testing/namespace_fixture.h"
#include "framework/shell_folder_object.h"
#include "platform/com_memory.h"
#include "platform/file_dialog_controls.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::FileRecord;
using testing::FolderRecord;

class FileDialogTest : public testing::NamespaceTest {
 protected:
  void SetUp() override {
    ASSERT_GE(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), 0);  // as an application does
    RunAs(testing::kApplicationHost);
    server_->answers().children = {FolderRecord(u"inner"), FileRecord(u"a.txt"),
                                   FileRecord(u"b.txt"), FileRecord(u"say \"hi\".txt")};
    root_ = MakeRoot();
    docs_ = MakeFolder(*root_, FolderRecord(u"docs"));
  }

  // A dialog of `clsid` titled `title`, opened in docs.
  ComPtr<platform::IFileDialogControls> OpenDialog(REFCLSID clsid, const char16_t* title) {
    ComPtr<IFileDialog> dialog;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(dialog.ReleaseAndGetAddressOf())),
              S_OK);
    dialog->SetTitle(title);
    ComPtr<platform::IFileDialogControls> controls;
    EXPECT_EQ(dialog.As(&controls), S_OK);
    ComPtr<IShellFolder> folder;
    EXPECT_EQ(CreateShellFolderObject(docs_.get(), IID_PPV_ARGS(folder.ReleaseAndGetAddressOf())),
              S_OK);
    CString path;
    docs_->GetPath(path);
    const std::unique_ptr<ITEMIDLIST> list = docs_->GetAbsoluteIDList();
    EXPECT_EQ(controls->Open(nullptr, folder.Get(), list.get(), path.GetString()), S_OK);
    return controls;
  }

  // Selects the items the view shows under these names.
  static void Select(platform::IFileDialogControls& controls,
                     const std::vector<std::u16string>& names) {
    ComPtr<IShellView> view;
    ASSERT_EQ(controls.GetCurrentView(view.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<platform::IShellViewContents> contents;
    ASSERT_EQ(view.As(&contents), S_OK);
    UINT count = 0;
    contents->GetItemCount(&count);
    for (UINT i = 0; i < count; ++i) {
      PITEMID_CHILD id = nullptr;
      LPWSTR name = nullptr;
      ASSERT_EQ(contents->GetItem(i, &id, &name, nullptr), S_OK);
      const std::unique_ptr<ITEMIDLIST> owned(id);
      const std::u16string shown = name;
      CoTaskMemFree(name);
      if (std::find(names.begin(), names.end(), shown) != names.end()) {
        EXPECT_EQ(controls.SelectItem(id, TRUE), S_OK);
      }
    }
  }

  std::vector<std::string> FileNamesSentTo(std::string_view operation) const {
    std::vector<std::string> names;
    for (const auto& call : server_->CallsTo(operation)) names.push_back(call.arguments[2]);
    return names;
  }

  void TearDown() override { CoUninitialize(); }

  std::unique_ptr<COrvikTarnEZMFCFolder> root_, docs_;
};

TEST_F(FileDialogTest, OpenTellsTheServiceTheBoxsNameOrTheSelectedFilesQuoted) {
  struct Row {
    const char* name;
    std::u16string typed;
    std::vector<std::u16string> selected;
    std::vector<std::string> sent;
  };
  const Row rows[] = {
      {"the name typed", u"b.txt", {}, {"b.txt"}},
      {"two files selected", u"", {u"a.txt", u"b.txt"}, {"\"a.txt\" \"b.txt\""}},
      {"a name the quoted form cannot hold is left out", u"", {u"say \"hi\".txt", u"b.txt"},
       {"\"b.txt\""}},
      {"only a folder selected", u"", {u"inner"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = server_->CallsTo("PrepareToOpenFile").size();
    ComPtr<platform::IFileDialogControls> controls = OpenDialog(CLSID_FileOpenDialog, u"Open");
    controls->TypeFileName(row.typed.c_str());
    Select(*controls.Get(), row.selected);
    controls->PressOk();
    std::vector<std::string> sent = FileNamesSentTo("PrepareToOpenFile");
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(sent, row.sent);
    EXPECT_TRUE(server_->CallsTo("PrepareToSaveFile").empty()) << "an Open dialog's sink is idle";
    controls->PressCancel();
  }
}

TEST_F(FileDialogTest, AnOpenDialogGivesTheApplicationTheFilesPath) {
  server_->answers().child = FileRecord(u"a.txt");  // the service finds the typed name
  ComPtr<platform::IFileDialogControls> controls = OpenDialog(CLSID_FileOpenDialog, u"Öffnen");
  controls->TypeFileName(u"a.txt");
  ASSERT_EQ(controls->PressOk(), S_OK);
  ComPtr<IFileOpenDialog> dialog;
  ASSERT_EQ(controls.As(&dialog), S_OK);
  ComPtr<IShellItem> result;
  ASSERT_EQ(dialog->GetResult(result.ReleaseAndGetAddressOf()), S_OK);
  LPWSTR path = nullptr;
  ASSERT_EQ(result->GetDisplayName(SIGDN_FILESYSPATH, &path), S_OK);
  EXPECT_EQ(std::u16string(path), workspace_ + u"\\docs\\a.txt");
  CoTaskMemFree(path);
  EXPECT_EQ(FileNamesSentTo("PrepareToOpenFile"), std::vector<std::string>{"a.txt"});
}

TEST_F(FileDialogTest, TheServiceDecidesWhetherASaveDialogCloses) {
  server_->Fail("GetChildFromDisplayName", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));  // new
  for (const bool accepted : {false, true}) {
    SCOPED_TRACE(accepted ? "accepted" : "refused");
    server_->answers().prepared_to_save = accepted;
    ComPtr<platform::IFileDialogControls> controls = OpenDialog(CLSID_FileSaveDialog, u"Save As");
    controls->TypeFileName(u"new.txt");
    EXPECT_EQ(controls->PressOk(), accepted ? S_OK : S_FALSE);
    const auto calls = server_->CallsTo("PrepareToSaveFile");
    ASSERT_FALSE(calls.empty());
    const std::unique_ptr<ITEMIDLIST> docs_list = docs_->GetAbsoluteIDList();
    EXPECT_EQ(calls.back().arguments[1], testing::FormatIDList(docs_list.get()));
    EXPECT_EQ(calls.back().arguments[2], "new.txt");
    EXPECT_NE(calls.back().arguments[3], "0x0") << "the dialog's window";
    if (!accepted) {
      EXPECT_EQ(controls->PressCancel(), S_OK) << "still open";
      continue;
    }
    ComPtr<IFileSaveDialog> dialog;
    ASSERT_EQ(controls.As(&dialog), S_OK);
    ComPtr<IShellItem> result;
    ASSERT_EQ(dialog->GetResult(result.ReleaseAndGetAddressOf()), S_OK);
    LPWSTR path = nullptr;
    ASSERT_EQ(result->GetDisplayName(SIGDN_FILESYSPATH, &path), S_OK);
    EXPECT_EQ(std::u16string(path), workspace_ + u"\\docs\\new.txt");
    CoTaskMemFree(path);
  }
  EXPECT_TRUE(server_->CallsTo("PrepareToOpenFile").empty()) << "a Save dialog's OK is the sink's";
}

TEST_F(FileDialogTest, ClosingTheDialogEndsTheSubscription) {
  ComPtr<platform::IFileDialogControls> controls = OpenDialog(CLSID_FileSaveDialog, u"Save As");
  controls->PressCancel();
  ComPtr<IFileDialog> dialog;
  ASSERT_EQ(controls.As(&dialog), S_OK);
  EXPECT_EQ(dialog->Unadvise(1), E_INVALIDARG) << "the view's callback unadvised its sink";
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
