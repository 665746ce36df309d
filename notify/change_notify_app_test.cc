/*
 * Drives a CChangeNotifyApp with shell notifications and checks which cached column values it
 * drops. The value cache is the probe: storing a value again succeeds only if the earlier one is
 * gone, so one call both tests and refills the slot. The fixture builds a folder holding a.txt and
 * b.txt and a plain owner window; a test then creates a watcher on that folder, stores values,
 * announces an event and stores again. Announcing also pumps this thread's messages, so the
 * outcome can be checked as soon as it returns.
 */
#include "notify/change_notify_app.h"

#include <gtest/gtest.h>

#include <memory>

#include "columns/value_cache.h"
#include "folder/testing/namespace_fixture.h"
#include "platform/change_notify.h"
#include "platform/propsys.h"
#include "platform/testing/private_notification_folder.h"

namespace RuvuvOdorazazavOD {
namespace {

// The processes of this program announce to each other only: a scratch notification folder,
// removed at exit.
const std::string kNotificationFolder = ::platform::testing::UsePrivateNotificationFolder();

using testing::FileRecord;
using testing::FolderRecord;

class ChangeNotifyAppTest : public testing::NamespaceTest {
 protected:
  void SetUp() override {
    owner_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(owner_, nullptr);
    root_ = MakeRoot();
    docs_ = MakeFolder(*root_, FolderRecord(u"docs"));
    a_ = MakeFile(*docs_, FileRecord(u"a.txt"));
    b_ = MakeFile(*docs_, FileRecord(u"b.txt"));
    docs_list_ = docs_->GetAbsoluteIDList();
  }
  void TearDown() override {
    // A test may have destroyed the owner itself, so the handle can already be dead here.
    if (IsWindow(owner_)) DestroyWindow(owner_);
    // The cache is shared by the whole process; an entry left behind could make a later test's
    // first StoreValue return false.
    Server::Cache::testing::ResetValueCache();
  }

  // Caches a value for `item` unless one is cached: true when there was none.
  bool StoreValue(CNSEItem& item, const GUID& data_source = COrvikTarnEZMFCFolder::guid) {
    // The number stays zero because only the presence of an entry matters. The default data source
    // is evaluated at each call, so it is the class id in force at that moment.
    VARIANT value{};
    value.vt = VT_I4;
    return Server::Cache::StoreValueIfAbsent(data_source, docs_list_.get(), item.GetItemID().get(),
                                             value, nullptr);
  }

  // Dispatches what was posted to this thread's windows.
  static void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }

  static void Announce(LONG event, CNSEItem& item, CNSEItem* second = nullptr) {
    const std::unique_ptr<ITEMIDLIST> first = item.GetAbsoluteIDList();
    const std::unique_ptr<ITEMIDLIST> other = second ? second->GetAbsoluteIDList() : nullptr;
    // SHCNF_FLUSH makes the call wait for delivery, so the notification is already in the queue
    // when Pump runs.
    SHChangeNotify(event, SHCNF_IDLIST | SHCNF_FLUSH, first.get(), other.get());
    Pump();
  }

  HWND owner_ = nullptr;
  // Members are destroyed in reverse order, so the files go before the folders they were made in.
  std::unique_ptr<COrvikTarnEZMFCFolder> root_, docs_;
  std::unique_ptr<COrvikTarnEZMFCFile> a_, b_;
  std::unique_ptr<ITEMIDLIST> docs_list_;
};

TEST_F(ChangeNotifyAppTest, AnUpdatedItemLosesItsCachedValuesAndOnlyIt) {
  CChangeNotifyApp watcher(owner_, docs_list_.get());
  ASSERT_NE(watcher.GetWindow(), nullptr);
  ASSERT_TRUE(StoreValue(*a_));
  ASSERT_TRUE(StoreValue(*b_));

  Announce(SHCNE_UPDATEITEM, *a_);
  EXPECT_TRUE(StoreValue(*a_)) << "a.txt's value was dropped";
  EXPECT_FALSE(StoreValue(*b_)) << "b.txt's value stays";
}

TEST_F(ChangeNotifyAppTest, OtherEventsAndItemsLeaveTheValues) {
  CChangeNotifyApp watcher(owner_, docs_list_.get());
  const auto inner = MakeFolder(*docs_, FolderRecord(u"inner"));
  // Shares the name a.txt with a_ but lies one folder deeper, so matching on the file name alone
  // would wrongly drop a_'s value.
  const auto deep = MakeFile(*inner, FileRecord(u"a.txt"));
  ASSERT_TRUE(StoreValue(*a_));
  struct Row {
    const char* name;
    LONG event;
    CNSEItem* item;
    CNSEItem* second;
  };
  const Row rows[] = {
      {"an update with a second list", SHCNE_UPDATEITEM, a_.get(), b_.get()},
      {"a rename", SHCNE_RENAMEITEM, a_.get(), b_.get()},
      {"an attribute change", SHCNE_ATTRIBUTES, a_.get(), nullptr},
      {"an item of a subfolder", SHCNE_UPDATEITEM, deep.get(), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Announce(row.event, *row.item, row.second);
    // A false result leaves the entry in place for the next row. Should a row drop the value, this
    // call stores it again, so later rows still test something.
    EXPECT_FALSE(StoreValue(*a_));
  }
}

// Regression: the values were cleared under the GUID of the module's name, while they are
// stored under the folder's class id, which SetCLSID changes.
TEST_F(ChangeNotifyAppTest, ValuesAreClearedUnderTheClassIdTheyWereStoredUnder) {
  const GUID original = COrvikTarnEZMFCFolder::guid;
  const GUID other{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  COrvikTarnEZMFCFolder::SetCLSID(other);
  CChangeNotifyApp watcher(owner_, docs_list_.get());
  ASSERT_TRUE(StoreValue(*a_, other));
  Announce(SHCNE_UPDATEITEM, *a_);
  // The result is kept so that the original class id is back before the expectation is checked;
  // the id is static and would carry over into other tests.
  const bool cleared = StoreValue(*a_, other);
  COrvikTarnEZMFCFolder::SetCLSID(original);
  EXPECT_TRUE(cleared);
}

TEST_F(ChangeNotifyAppTest, AWindowDestroyedWithItsOwnerLeavesTheWatcherWithout) {
  auto watcher = std::make_unique<CChangeNotifyApp>(owner_, docs_list_.get());
  HWND hidden = watcher->GetWindow();
  // Destroying an owner window also destroys the windows it owns, the watcher's hidden one among
  // them.
  ASSERT_TRUE(DestroyWindow(owner_));
  EXPECT_FALSE(IsWindow(hidden));
  EXPECT_EQ(watcher->GetWindow(), nullptr);
  ASSERT_TRUE(StoreValue(*a_));
  Announce(SHCNE_UPDATEITEM, *a_);
  EXPECT_FALSE(StoreValue(*a_)) << "no registration is left";
  // Runs the destructor while the window is already gone, which it has to tolerate.
  watcher.reset();
}

TEST_F(ChangeNotifyAppTest, AWatcherDeletedFirstLeavesNoPointerInItsWindow) {
  auto watcher = std::make_unique<CChangeNotifyApp>(owner_, docs_list_.get());
  HWND hidden = watcher->GetWindow();
  ASSERT_TRUE(StoreValue(*a_));
  const std::unique_ptr<ITEMIDLIST> item = a_->GetAbsoluteIDList();
  // Without SHCNF_FLUSH and without Pump nothing is dispatched yet, so the watcher is deleted
  // before it can handle the event.
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, item.get(), nullptr);  // still queued
  watcher.reset();
  EXPECT_FALSE(IsWindow(hidden));
  Pump();
  EXPECT_FALSE(StoreValue(*a_)) << "the queued notification found no watcher";
}

TEST_F(ChangeNotifyAppTest, WithoutAWindowThereIsNoWatching) {
  CChangeNotifyApp watcher(reinterpret_cast<HWND>(0x4), docs_list_.get());  // no such owner
  EXPECT_EQ(watcher.GetWindow(), nullptr);
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
