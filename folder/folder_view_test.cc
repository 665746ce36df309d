#include <gtest/gtest.h>

#include <string>

#include "folder/folder.h"
#include "folder/testing/namespace_fixture.h"
#include "framework/shell_folder_object.h"
#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/shell_view.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::FileRecord;
using testing::FolderRecord;

const HWND kOwner = reinterpret_cast<HWND>(0x5A5A);

// What a view holds once its window is open.
struct Shown {
  int mode = 0;
  std::u16string empty_text;
  UINT items = 0;
};

class FolderViewTest : public testing::NamespaceTest {
 protected:
  // The shell folder of `folder`, as the host gets it.
  static ComPtr<IShellFolder> ShellFolder(COrvikTarnEZMFCFolder& folder) {
    ComPtr<IShellFolder> shell_folder;
    EXPECT_EQ(CreateShellFolderObject(&folder, IID_PPV_ARGS(shell_folder.ReleaseAndGetAddressOf())),
              S_OK);
    return shell_folder;
  }

  // The shell's request for a view of `folder`.
  static HRESULT CreateView(COrvikTarnEZMFCFolder& folder, ComPtr<IShellView>& view) {
    return ShellFolder(folder)->CreateViewObject(kOwner,
                                                 IID_PPV_ARGS(view.ReleaseAndGetAddressOf()));
  }

  // Opens the view's window as a host asking for icons does, reads what it holds, closes it.
  static Shown Show(IShellView& view) {
    Shown shown;
    const FOLDERSETTINGS settings{FVM_ICON, 0};
    HWND window = nullptr;
    EXPECT_EQ(view.CreateViewWindow(nullptr, &settings, nullptr, nullptr, &window), S_OK);
    ComPtr<platform::IShellViewContents> contents;
    EXPECT_EQ(view.QueryInterface(IID_PPV_ARGS(contents.ReleaseAndGetAddressOf())), S_OK);
    if (!contents) return shown;
    EXPECT_EQ(contents->GetViewMode(&shown.mode), S_OK);
    EXPECT_EQ(contents->GetItemCount(&shown.items), S_OK);
    LPWSTR text = nullptr;
    EXPECT_EQ(contents->GetEmptyText(&text), S_OK);
    if (text != nullptr) shown.empty_text = text;
    CoTaskMemFree(text);
    EXPECT_EQ(view.DestroyViewWindow(), S_OK);
    return shown;
  }
};

TEST_F(FolderViewTest, PickerHostGetsNoViewAndTheServiceIsNotAsked) {
  RunAs(testing::kPickerHost);
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  const std::size_t calls_before = server_->calls().size();
  ComPtr<IShellView> view;
  EXPECT_EQ(CreateView(*docs, view), E_NOINTERFACE);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(server_->calls().size(), calls_before);
}

TEST_F(FolderViewTest, FailedHostTestGetsNoViewUntilItSucceeds) {
  const auto root = MakeRoot();
  platform::SetHostExecutableError(ERROR_ACCESS_DENIED);
  ComPtr<IShellView> view;
  EXPECT_EQ(CreateView(*root, view), E_NOINTERFACE);
  platform::SetHostExecutableError(std::nullopt);
  EXPECT_EQ(CreateView(*root, view), S_OK);
  EXPECT_NE(view, nullptr);
}

TEST_F(FolderViewTest, EmptyViewShowsTheFailedEnumerationsMessage) {
  server_->answers().localized_strings = {{1, u"This folder is empty."}};
  server_->answers().children = {FileRecord(u"a.txt")};
  const auto root = MakeRoot();
  const auto docs = MakeFolder(*root, FolderRecord(u"docs"));
  server_->Fail("GetChildren",
                InvokeResult(WS_E_ENDPOINT_FAULT_RECEIVED, u"The store is offline."));
  ComPtr<IEnumIDList> items;
  ASSERT_EQ(
      ShellFolder(*docs)->EnumObjects(nullptr, SHCONTF_NONFOLDERS, items.ReleaseAndGetAddressOf()),
      S_OK);

  server_->Fail("GetChildren", S_OK);
  ComPtr<IShellView> view;
  ASSERT_EQ(CreateView(*docs, view), S_OK);
  const Shown shown = Show(*view.Get());
  EXPECT_EQ(shown.empty_text, u"The store is offline.");
  EXPECT_EQ(shown.items, 0u) << "the failure is still current, so the view does not ask again";
}

TEST_F(FolderViewTest, EmptyViewShowsTheServicesTextWithoutAFailure) {
  server_->answers().localized_strings = {{1, u"This folder is empty."}};
  const auto root = MakeRoot();
  ComPtr<IShellView> view;
  ASSERT_EQ(CreateView(*root, view), S_OK);
  const Shown shown = Show(*view.Get());
  EXPECT_EQ(shown.empty_text, u"This folder is empty.");
  EXPECT_EQ(shown.items, 0u);
}

TEST_F(FolderViewTest, ViewOpensInDetailsInEveryHost) {
  for (const char16_t* host :
       {testing::kExplorerHost, testing::kApplicationHost, testing::kEmulatorHost}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(host));
    RunAs(host);
    server_->answers().children = {FileRecord(u"a.txt")};
    const auto root = MakeRoot();
    ComPtr<IShellView> view;
    ASSERT_EQ(CreateView(*root, view), S_OK);
    const Shown shown = Show(*view.Get());
    EXPECT_EQ(shown.mode, FVM_DETAILS);
    EXPECT_EQ(shown.items, 1u);
  }
}

TEST_F(FolderViewTest, AnInterfaceBesideTheShellViewsGetsTheViewObject) {
  const auto root = MakeRoot();
  ComPtr<IOleWindow> window;
  ASSERT_EQ(
      ShellFolder(*root)->CreateViewObject(kOwner, IID_PPV_ARGS(window.ReleaseAndGetAddressOf())),
      S_OK);
  ComPtr<IShellView> view;
  EXPECT_EQ(window.As(&view), S_OK);
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
