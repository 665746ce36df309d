/*
 * Checks the way from a write on disk to a shell notification. A watcher on a scratch workspace
 * hands changed ids to ItemAnnouncements, which announces the item lists it was told to remember,
 * and a message-only window registered for updates receives them. The tests build those lists from
 * the store's own items and compare them byte for byte with what arrives. Since the watcher works
 * on its own thread, arrival is awaited by polling the window's queue up to a deadline.
 */
#include "service/session/workspace_watcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/change_notify.h"
#include "platform/testing/private_notification_folder.h"
#include "service/operations/item_announcements.h"
#include "service/testing/service_client.h"

namespace service {
namespace {

// The processes of this program announce to each other only: a scratch notification folder,
// removed at exit.
const std::string kNotificationFolder = platform::testing::UsePrivateNotificationFolder();

namespace fs = std::filesystem;
namespace contract = RuvuvOdorazazavOD::contract;

// The number the registrations ask the shell to post with; the queue is searched for this message
// alone.
constexpr UINT kMessage = WM_USER + 1;

// Gives each test a new workspace holding `docs/a.txt` and a store opened on it.
class WorkspaceWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "tarn-watcher-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so `pattern` is the real path only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    workspace_ = pattern;
    fs::create_directories(workspace_ / "docs");
    std::ofstream(workspace_ / "docs" / "a.txt") << "first";
    Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(workspace_);
    ASSERT_TRUE(store.ok()) << store.status().message();
    store_ = std::move(store).value();
  }
  void TearDown() override {
    // The store is closed before the folder beneath it is deleted.
    store_.reset();
    fs::remove_all(workspace_);
  }

  // The item at `names`, as a client's shell names it.
  contract::ShellItemWcf Record(std::vector<std::u16string> names) {
    Result<Item> item = store_->FindByPath(names);
    EXPECT_TRUE(item.ok());
    contract::ShellItemWcf record;
    record.Id = item->id;
    record.Name = item->name;
    record.TarnId = item->tarn_id;
    record.Attributes = item->is_folder() ? 0x20000000 : 0;
    return record;
  }

  // Waits, up to a bound, for the window to be posted an update of `item`.
  static bool Announced(HWND window, const soap::Bytes& item,
                        std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      MSG message;
      // Peeking does not block, which lets the loop keep its deadline; an empty queue costs a
      // sleep of one millisecond.
      if (!PeekMessageW(&message, window, kMessage, kMessage, PM_REMOVE)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      PIDLIST_ABSOLUTE* lists;
      LONG event;
      // With SHCNRF_NewDelivery the message carries a handle and a process id, not the lists
      // themselves. Locking gives access to them until the unlock, so the comparison is made in
      // between.
      HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(message.wParam),
                                              static_cast<DWORD>(message.lParam), &lists, &event);
      if (lock == nullptr) continue;
      // The sizes are compared first, because std::equal reads `item.size()` bytes from the
      // received list. An update names one item, so the second list must be null. Other
      // notifications are used up and the wait goes on.
      const bool same = event == SHCNE_UPDATEITEM && lists[1] == nullptr &&
                        ILGetSize(lists[0]) == item.size() &&
                        std::equal(item.begin(), item.end(), reinterpret_cast<BYTE*>(lists[0]));
      SHChangeNotification_Unlock(lock);
      if (same) return true;
    }
    return false;
  }

  fs::path workspace_;
  std::unique_ptr<WorkspaceStore> store_;
};

TEST_F(WorkspaceWatcherTest, AFileChangedOnDiskIsAnnouncedByTheListAClientWasGiven) {
  const contract::ShellItemWcf docs = Record({u"docs"});
  const soap::Bytes folder = *testing::AbsoluteList({docs}).Value;
  const soap::Bytes item = *testing::AbsoluteList({docs, Record({u"docs", u"a.txt"})}).Value;
  ItemAnnouncements announcements;
  // Has to come before the change: an id is announced by the list remembered for it.
  announcements.Remember(item);

  HWND window = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  // TRUE includes everything below `docs`, which the file in the nested folder needs later on. The
  // entry points into `folder`, so that buffer must stay alive through the registration.
  const SHChangeNotifyEntry entry{reinterpret_cast<PCIDLIST_ABSOLUTE>(folder.data()), TRUE};
  ULONG registration = SHChangeNotifyRegister(window, SHCNRF_ShellLevel | SHCNRF_NewDelivery,
                                              SHCNE_UPDATEITEM, kMessage, 1, &entry);
  ASSERT_NE(registration, 0u);
  std::vector<std::string> notes;
  // The callbacks run on the watcher's thread and use `announcements` and `notes` by reference.
  // Both are declared before `watcher`, so its destructor joins the thread before they are
  // destroyed.
  Result<std::unique_ptr<WorkspaceWatcher>> watcher = WorkspaceWatcher::Start(
      *store_, [&](std::u16string_view id) { announcements.Changed(id); },
      [&](std::string_view note) { notes.emplace_back(note); });
  ASSERT_TRUE(watcher.ok()) << watcher.status().message();

  std::ofstream(workspace_ / "docs" / "a.txt") << "second, and longer";
  EXPECT_TRUE(Announced(window, item));

  // A folder made after the watch began is watched once the watcher has seen it appear.
  fs::create_directories(workspace_ / "docs" / "new");
  std::ofstream(workspace_ / "docs" / "new" / "b.txt") << "b";
  // An absolute list names each level on the way down: `docs`, then `new`, then `b.txt`.
  const soap::Bytes deep = *testing::AbsoluteList({docs, Record({u"docs", u"new"}),
                                                   Record({u"docs", u"new", u"b.txt"})})
                                .Value;
  announcements.Remember(deep);
  bool announced = false;
  // A write made before the new folder is watched raises no event, so the file is written again on
  // each attempt. With 100 attempts of 100 milliseconds each, the wait is bounded at about ten
  // seconds.
  for (int attempt = 0; attempt < 100 && !announced; ++attempt) {
    std::ofstream(workspace_ / "docs" / "new" / "b.txt") << "bb";
    announced = Announced(window, deep, std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(announced);
  EXPECT_TRUE(notes.empty());
  // The registration goes before the window it posts to.
  SHChangeNotifyDeregister(registration);
  DestroyWindow(window);
}

// Drives ItemAnnouncements directly, with no watcher: the change is reported by a plain call on
// this thread.
TEST_F(WorkspaceWatcherTest, AnItemNoClientWasGivenIsNotAnnounced) {
  HWND window = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr);
  // The folder's own list, whose item ids no other workspace has: other processes' announcements
  // cannot reach this registration.
  const soap::Bytes folder = *testing::AbsoluteList({Record({u"docs"})}).Value;
  const SHChangeNotifyEntry entry{reinterpret_cast<PCIDLIST_ABSOLUTE>(folder.data()), FALSE};
  ULONG registration = SHChangeNotifyRegister(window, SHCNRF_ShellLevel | SHCNRF_NewDelivery,
                                              SHCNE_UPDATEITEM, kMessage, 1, &entry);
  ItemAnnouncements announcements;
  // The two bytes are a little-endian item size of 1, less than the size field itself takes, so no
  // valid item can be read from them.
  announcements.Remember(soap::Bytes{1, 0});  // damaged: passed over
  // A real id from the store, but no usable list was remembered for it, so there is nothing to
  // announce it by.
  announcements.Changed(*Record({u"docs", u"a.txt"}).Id);
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, window, kMessage, kMessage, PM_REMOVE));
  SHChangeNotifyDeregister(registration);
  DestroyWindow(window);
}

}  // namespace
}  // namespace service
