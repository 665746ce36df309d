// What a new shell view of a folder adds: the change watcher, the owner window's entry in the
// path-to-window map, and the view callback that subscribes to a hosting file dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "folder/folder.h"
#include "folder/path_window_map.h"
#include "folder/testing/namespace_fixture.h"
#include "framework/shell_folder_object.h"
#include "platform/debug_output.h"
#include "platform/service_provider.h"
#include "platform/shell_view.h"

namespace RuvuvOdorazazavOD {
namespace {

using std::chrono::seconds;
using testing::FolderInternals;
using testing::FolderRecord;

// Fixture with two owner windows, so that a test can tell which view the watcher and the map entry
// belong to.
class FolderViewAttachTest : public testing::NamespaceTest {
 protected:
  void SetUp() override {
    // Real windows are needed, though never shown: the watcher's own window is created as a child
    // of the owner, and the tests read it back with GetParent.
    for (HWND& owner : owners_) {
      owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
    }
    root_ = MakeRoot();
    docs_ = MakeFolder(*root_, FolderRecord(u"docs"));
    docs_->GetPath(docs_path_);
  }
  void TearDown() override {
    // The map is one instance shared by the process, so an entry left here would reach later tests
    // with a window that no longer exists.
    PathWindowMap::Instance().Forget(docs_path_);
    for (HWND owner : owners_) DestroyWindow(owner);
  }

  // The shell's request for a view object of `folder`, for `riid`.
  static HRESULT CreateView(COrvikTarnEZMFCFolder& folder, HWND owner, REFIID riid,
                            ComPtr<IUnknown>& object) {
    ComPtr<IShellFolder> shell_folder;
    EXPECT_EQ(CreateShellFolderObject(&folder, IID_PPV_ARGS(shell_folder.ReleaseAndGetAddressOf())),
              S_OK);
    return shell_folder->CreateViewObject(owner, riid,
                                          reinterpret_cast<void**>(object.ReleaseAndGetAddressOf()));
  }

  HWND owners_[2] = {};
  std::unique_ptr<COrvikTarnEZMFCFolder> root_, docs_;
  CString docs_path_;
};

TEST_F(FolderViewAttachTest, EachShellViewTakesTheWatcherAndTheMapEntry) {
  ComPtr<IUnknown> view;
  ASSERT_EQ(CreateView(*docs_, owners_[0], IID_IShellView, view), S_OK);
  const CChangeNotifyApp* first = FolderInternals::ViewObject(*docs_);
  ASSERT_NE(first, nullptr);
  // The handle is taken now because the second view replaces the watcher, after which `first`
  // points to a destroyed object. The handle can still be given to IsWindow.
  HWND first_window = first->GetWindow();
  EXPECT_EQ(GetParent(first_window), owners_[0]);
  EXPECT_EQ(PathWindowMap::Instance().Find(docs_path_), owners_[0]);

  ComPtr<IUnknown> second;
  ASSERT_EQ(CreateView(*docs_, owners_[1], IID_IShellView, second), S_OK);
  EXPECT_FALSE(IsWindow(first_window)) << "the first view's watcher is gone";
  ASSERT_NE(FolderInternals::ViewObject(*docs_), nullptr);
  EXPECT_EQ(GetParent(FolderInternals::ViewObject(*docs_)->GetWindow()), owners_[1]);
  EXPECT_EQ(PathWindowMap::Instance().Find(docs_path_), owners_[1]);
}

// GetViewObject returns before AttachShellView for any interface other than the three shell view
// ones, so a request for IOleWindow leaves both the watcher and the map alone.
TEST_F(FolderViewAttachTest, AnotherInterfaceGetsNeitherWatcherNorEntry) {
  ComPtr<IUnknown> window;
  ASSERT_EQ(CreateView(*docs_, owners_[0], IID_IOleWindow, window), S_OK);
  EXPECT_EQ(FolderInternals::ViewObject(*docs_), nullptr);
  EXPECT_FALSE(PathWindowMap::Instance().Find(docs_path_));
}

TEST_F(FolderViewAttachTest, AViewCreationSweepsEntriesTwoHoursOld) {
  PathWindowMap& map = PathWindowMap::Instance();
  map.Remember(u"Z:\\ws\\old", owners_[0]);
  clock_.Advance(seconds(1));
  map.Remember(u"Z:\\ws\\young", owners_[0]);
  // "old" is written at second 0 and "young" at second 1. The clock now stands at 7200, so their
  // ages are 7200 and 7199: the limit itself already counts as expired.
  clock_.Advance(seconds(7199));
  ComPtr<IUnknown> view;
  ASSERT_EQ(CreateView(*docs_, owners_[1], IID_IShellView, view), S_OK);
  EXPECT_FALSE(map.Find(u"Z:\\ws\\old")) << "written exactly 7200 seconds ago";
  EXPECT_TRUE(map.Find(u"Z:\\ws\\young")) << "written 7199 seconds ago";
  // TearDown forgets the path of docs_ alone, so this entry is removed here.
  map.Forget(u"Z:\\ws\\young");
}

TEST_F(FolderViewAttachTest, TheViewCallbackKeepsASiteOutsideADialogAndSaysItFoundNone) {
  ComPtr<IShellFolderViewCB> callback;
  // GetShellFolderViewCB hands its reference to the caller; Attach takes it without adding
  // another.
  callback.Attach(docs_->GetShellFolderViewCB());
  ASSERT_TRUE(callback);
  ComPtr<IObjectWithSite> with_site;
  ASSERT_EQ(callback.As(&with_site), S_OK);

  ComPtr<IUnknown> no_site;
  EXPECT_EQ(with_site->GetSite(IID_PPV_ARGS(no_site.ReleaseAndGetAddressOf())), E_FAIL);
  platform::DebugOutputListener debug;
  ComPtr<IUnknown> site;
  ASSERT_EQ(CreateView(*docs_, owners_[0], IID_IShellView, site), S_OK);  // no service provider
  // SetSite succeeds although neither dialog can be reached. The failure shows as one debug
  // message after both attempts, and the site is kept for GetSite.
  EXPECT_EQ(with_site->SetSite(site.Get()), S_OK);
  EXPECT_EQ(debug.Messages(),
            std::vector<std::u16string>{u"Failed to subscribe for IFileDialogEvents::Advise\n"});
  ComPtr<IShellView> got;
  EXPECT_EQ(with_site->GetSite(IID_PPV_ARGS(got.ReleaseAndGetAddressOf())), S_OK);
  EXPECT_EQ(with_site->SetSite(nullptr), S_OK);

  // The framework's answers pass through unchanged.
  FOLDERVIEWMODE mode = FVM_ICON;
  // `mode` starts as icons, so finding details proves that the answer was written through the
  // wrapper and not left over.
  EXPECT_EQ(callback->MessageSFVCB(SFVM_DEFVIEWMODE, 0, reinterpret_cast<LPARAM>(&mode)), S_OK);
  EXPECT_EQ(mode, FVM_DETAILS);
  ComPtr<IUnknown> other;
  // The wrapper answers for IUnknown, IShellFolderViewCB and IObjectWithSite, and does not pass
  // other interfaces on to the inner callback.
  EXPECT_EQ(callback->QueryInterface(IID_IServiceProvider,
                                     reinterpret_cast<void**>(other.ReleaseAndGetAddressOf())),
            E_NOINTERFACE);
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
