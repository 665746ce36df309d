/*
 * Announces events on small hand-built ID lists, then drains the registered window's queue and
 * opens each change handle found there. ChangeNotifyTest owns the window, the current registration
 * and the watched list; Watch registers and Take drains. ChangeChannelTest adds what comes from
 * outside the process: a forked child that announces, and peers that write raw packets to the
 * listening socket. A message goes to the thread that owns the window, so window and draining stay
 * on the test's thread, and an announcement must have returned, or been flushed, before Take
 * counts.
 */
#include "platform/change_notify.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/module.h"
#include "platform/testing/bytes.h"
#include "platform/testing/private_notification_folder.h"

namespace {

// The processes of this program announce to each other only: a scratch notification folder,
// removed at exit.
const std::string kNotificationFolder = platform::testing::UsePrivateNotificationFolder();

using platform::testing::AsIdList;
using platform::testing::IdListBytes;

constexpr UINT kMessage = WM_USER + 7;
constexpr int kSources = SHCNRF_ShellLevel | SHCNRF_InterruptLevel | SHCNRF_NewDelivery;

// An absolute ID list of one-letter items: "ab" is the item b inside the folder a.
std::vector<BYTE> List(std::string_view names) {
  // An item is a two-byte size that counts itself, then the letter; a zero size ends the list.
  // "ab" gives 3 0 a 3 0 b 0 0, eight bytes, and an empty name gives the terminator alone, which
  // is the desktop.
  std::vector<BYTE> bytes;
  for (char name : names) bytes.insert(bytes.end(), {3, 0, static_cast<BYTE>(name)});
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Nobody frees the result; callers keep the vector in a variable until the list has been used.
PCIDLIST_ABSOLUTE Pidl(const std::vector<BYTE>& bytes) {
  return AsIdList(bytes);
}

// What one posted notification said, read through a lock as a window procedure reads it.
struct Notification {
  LONG event = 0;
  std::vector<BYTE> item1;  // empty for no list
  std::vector<BYTE> item2;
};

class ChangeNotifyTest : public testing::Test {
 protected:
  void SetUp() override {
    hwnd_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    // A test that ends its registration itself sets registration_ to 0, so that it is not ended
    // twice here; a test may also have destroyed the window already.
    if (registration_ != 0) SHChangeNotifyDeregister(registration_);
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }

  ULONG Watch(std::string_view folder, bool recursive = false, int sources = kSources,
              LONG events = SHCNE_UPDATEITEM | SHCNE_RENAMEITEM) {
    folder_ = List(folder);
    SHChangeNotifyEntry entry{Pidl(folder_), recursive ? TRUE : FALSE};
    registration_ = SHChangeNotifyRegister(hwnd_, sources, events, kMessage, 1, &entry);
    return registration_;
  }

  // The notifications posted to the window so far, each locked, read and unlocked.
  std::vector<Notification> Take() {
    std::vector<Notification> taken;
    MSG message;
    // PeekMessageW does not wait: it answers FALSE as soon as no such message is queued, which
    // ends the loop.
    while (PeekMessageW(&message, hwnd_, kMessage, kMessage, PM_REMOVE)) {
      PIDLIST_ABSOLUTE* lists;
      LONG event;
      HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(message.wParam),
                                              static_cast<DWORD>(message.lParam), &lists, &event);
      // A handle that no longer opens is left out, so the size of the result counts readable
      // notifications, not messages.
      if (lock == nullptr) continue;
      Notification notification{event, {}, {}};
      // The lists are valid only until the unlock, so their bytes are copied out before it.
      if (lists[0] != nullptr) notification.item1 = IdListBytes(lists[0]);
      if (lists[1] != nullptr) notification.item2 = IdListBytes(lists[1]);
      taken.push_back(notification);
      EXPECT_TRUE(SHChangeNotification_Unlock(lock));
    }
    return taken;
  }

  HWND hwnd_ = nullptr;
  ULONG registration_ = 0;
  std::vector<BYTE> folder_;
};

TEST_F(ChangeNotifyTest, AnItemDirectlyInsideTheFolderIsPostedWithItsLists) {
  ASSERT_NE(Watch("a"), 0u);
  std::vector<BYTE> item = List("ab");
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST | SHCNF_FLUSH, Pidl(item), nullptr);

  std::vector<Notification> taken = Take();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].event, SHCNE_UPDATEITEM);
  EXPECT_EQ(taken[0].item1, item);
  EXPECT_TRUE(taken[0].item2.empty());
}

TEST_F(ChangeNotifyTest, ReachesTheWatchersOfTheItemsItNames) {
  struct Row {
    const char* name;
    const char* folder;
    bool recursive;
    LONG event;
    const char* item1;
    const char* item2;  // null for none
    bool posted;
  };
  // Watching "a" catches "a" and "ab" but not "abc", two levels down, unless recursive. In the
  // rename "xb" lies outside the folder and "ab" inside, so the second list alone earns the
  // message. SHCNE_DELETE (0x4) shares no bit with the 0x2001 that Watch asks for by default.
  const Row rows[] = {
      {"the folder itself", "a", false, SHCNE_UPDATEITEM, "a", nullptr, true},
      {"an item inside it", "a", false, SHCNE_UPDATEITEM, "ab", nullptr, true},
      {"an item in a subfolder", "a", false, SHCNE_UPDATEITEM, "abc", nullptr, false},
      {"an item in a subfolder, watched recursively", "a", true, SHCNE_UPDATEITEM, "abc",
       nullptr, true},
      {"an item of another folder", "a", false, SHCNE_UPDATEITEM, "xb", nullptr, false},
      {"the folder's parent", "ab", false, SHCNE_UPDATEITEM, "a", nullptr, false},
      {"a rename into the folder, by its second list", "a", false, SHCNE_RENAMEITEM, "xb", "ab",
       true},
      {"an event not asked for", "a", false, SHCNE_DELETE, "ab", nullptr, false},
      {"everything below the desktop", "", true, SHCNE_UPDATEITEM, "abc", nullptr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(Watch(row.folder, row.recursive), 0u);
    std::vector<BYTE> item1 = List(row.item1);
    // No second item must travel as a null pointer: a list holding only its terminator would name
    // the desktop instead.
    std::vector<BYTE> item2 = row.item2 != nullptr ? List(row.item2) : std::vector<BYTE>{};
    SHChangeNotify(row.event, SHCNF_IDLIST, Pidl(item1),
                   row.item2 != nullptr ? Pidl(item2) : nullptr);
    EXPECT_EQ(Take().size(), row.posted ? 1u : 0u);
    // Watch keeps only the latest id, so each row must end its own registration. Left alive, the
    // first row's watch on "a" would also match the "ab" of the second row, and Take would find
    // two messages instead of one.
    SHChangeNotifyDeregister(registration_);
    registration_ = 0;
  }
}

TEST_F(ChangeNotifyTest, ASourceNotListenedToIsNotPosted) {
  ASSERT_NE(Watch("a", false, SHCNRF_InterruptLevel | SHCNRF_NewDelivery), 0u);
  std::vector<BYTE> item = List("ab");
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, Pidl(item), nullptr);
  EXPECT_TRUE(Take().empty());
  SHChangeNotify(SHCNE_UPDATEITEM | SHCNE_INTERRUPT, SHCNF_IDLIST, Pidl(item), nullptr);
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(ChangeNotifyTest, ItemsGivenAsPathsAnnounceNothing) {
  ASSERT_NE(Watch("a"), 0u);
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW, u"Z:\\a\\b", nullptr);
  EXPECT_TRUE(Take().empty());
}

TEST_F(ChangeNotifyTest, EventsAnnouncedOnOtherThreadsArriveInTheirOrder) {
  ASSERT_NE(Watch("a"), 0u);
  std::thread announcer([] {
    for (char name = 'b'; name <= 'z'; ++name) {
      std::vector<BYTE> item = List(std::string("a") + name);
      SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, Pidl(item), nullptr);
    }
  });
  // SHChangeNotify posts before it returns, so once the thread has ended, its 25 events, b to z,
  // are all in the queue.
  announcer.join();
  std::vector<Notification> taken = Take();
  ASSERT_EQ(taken.size(), 25u);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].item1, List(std::string("a") + static_cast<char>('b' + i)));
  }
}

TEST_F(ChangeNotifyTest, AFloodArrivesWholeAndEachHandleClosesWithItsUnlock) {
  ASSERT_NE(Watch("a"), 0u);
  std::vector<BYTE> item = List("ab");
  constexpr int kFlood = 100'000;
  for (int i = 0; i < kFlood; ++i) {
    SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, Pidl(item), nullptr);
  }
  MSG message;
  // Only looks at the first message and leaves it for Take, so the count below is still the full
  // flood while the handle is kept for the last check.
  ASSERT_TRUE(PeekMessageW(&message, hwnd_, kMessage, kMessage, PM_NOREMOVE));
  auto first = reinterpret_cast<HANDLE>(message.wParam);
  EXPECT_EQ(Take().size(), static_cast<size_t>(kFlood));
  PIDLIST_ABSOLUTE* lists;
  LONG event;
  EXPECT_EQ(SHChangeNotification_Lock(first, GetCurrentProcessId(), &lists, &event), nullptr);
}

TEST_F(ChangeNotifyTest, RegistrationIsRefusedWithoutWhatItNeeds) {
  std::vector<BYTE> folder = List("a");
  SHChangeNotifyEntry entry{Pidl(folder), FALSE};
  struct Row {
    const char* name;
    HWND hwnd;
    int sources;
    LONG events;
    int entries;
    DWORD error;
  };
  // Each row spoils one requirement of an otherwise valid registration. SHCNRF_NewDelivery names
  // no source by itself; SHCNRF_ShellLevel names one but lacks the delivery bit.
  const Row rows[] = {
      {"no window", reinterpret_cast<HWND>(0x4), kSources, SHCNE_UPDATEITEM, 1,
       ERROR_INVALID_WINDOW_HANDLE},
      {"no entries", hwnd_, kSources, SHCNE_UPDATEITEM, 0, ERROR_INVALID_PARAMETER},
      {"no events", hwnd_, kSources, 0, 1, ERROR_INVALID_PARAMETER},
      {"no source", hwnd_, SHCNRF_NewDelivery, SHCNE_UPDATEITEM, 1, ERROR_INVALID_PARAMETER},
      {"the old way of delivery", hwnd_, SHCNRF_ShellLevel, SHCNE_UPDATEITEM, 1,
       ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Four rows expect the same code, so it is cleared first; otherwise the error of the row
    // before could pass for this one's.
    SetLastError(0);
    EXPECT_EQ(SHChangeNotifyRegister(row.hwnd, row.sources, row.events, kMessage, row.entries,
                                     &entry),
              0u);
    EXPECT_EQ(GetLastError(), row.error);
  }
}

TEST_F(ChangeNotifyTest, AHandleOpensOnceForThisProcessOnly) {
  ASSERT_NE(Watch("a"), 0u);
  std::vector<BYTE> item = List("ab");
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, Pidl(item), nullptr);
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, hwnd_, kMessage, kMessage, PM_REMOVE));
  auto change = reinterpret_cast<HANDLE>(message.wParam);
  PIDLIST_ABSOLUTE* lists;
  LONG event;

  // A refusal over the process id must not use up the handle: the right id opens it just after.
  // lists starts unset, so null afterwards shows that the failing call cleared it.
  EXPECT_EQ(SHChangeNotification_Lock(change, GetCurrentProcessId() + 1, &lists, &event),
            nullptr);
  EXPECT_EQ(lists, nullptr);
  HANDLE lock = SHChangeNotification_Lock(change, GetCurrentProcessId(), &lists, &event);
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(SHChangeNotification_Unlock(lock));
  EXPECT_FALSE(SHChangeNotification_Unlock(lock));
  EXPECT_EQ(SHChangeNotification_Lock(change, GetCurrentProcessId(), &lists, &event), nullptr);
}

TEST_F(ChangeNotifyTest, DeregisteringClosesHandlesNotYetOpenedAndKeepsAnOpenOneReadable) {
  ASSERT_NE(Watch("a"), 0u);
  std::vector<BYTE> item = List("ab");
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, Pidl(item), nullptr);
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, Pidl(item), nullptr);
  MSG first, second;
  ASSERT_TRUE(PeekMessageW(&first, hwnd_, kMessage, kMessage, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&second, hwnd_, kMessage, kMessage, PM_REMOVE));
  PIDLIST_ABSOLUTE* lists;
  LONG event;
  HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(first.wParam),
                                          GetCurrentProcessId(), &lists, &event);
  ASSERT_NE(lock, nullptr);

  // The view goes away while it handles the first notification.
  EXPECT_TRUE(SHChangeNotifyDeregister(registration_));
  EXPECT_FALSE(SHChangeNotifyDeregister(registration_));
  registration_ = 0;
  // The lock taken earlier still holds the event's lists although the registration is gone;
  // freeing them with the registration would leave this read dangling.
  EXPECT_EQ(IdListBytes(lists[0]), item);
  EXPECT_TRUE(SHChangeNotification_Unlock(lock));
  EXPECT_EQ(SHChangeNotification_Lock(reinterpret_cast<HANDLE>(second.wParam),
                                      GetCurrentProcessId(), &lists, &event),
            nullptr);
}

TEST_F(ChangeNotifyTest, ARegistrationWhoseWindowIsGoneEndsAtTheNextEvent) {
  ULONG registration = Watch("a");
  ASSERT_NE(registration, 0u);
  ASSERT_TRUE(DestroyWindow(hwnd_));
  std::vector<BYTE> item = List("ab");
  // The announcement finds the window gone and drops the registration, which is why ending it by
  // id then answers FALSE.
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, Pidl(item), nullptr);
  EXPECT_FALSE(SHChangeNotifyDeregister(registration));
  registration_ = 0;
}

// The other processes of the user: a forked child announces, or a peer connects by hand.
class ChangeChannelTest : public ChangeNotifyTest {
 protected:
  // Runs `announce` in a child process once `prepare` has run here, and waits for the child to
  // end. The child is forked before `prepare`, while this process has one thread: a fork beside
  // running threads could leave the child waiting for good on a lock one of them held.
  template <typename Prepare, typename Announce>
  static void InAnotherProcess(Prepare prepare, Announce announce) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child must drop its copy of the write end, or its read would never see end of file and
      // it would wait for good when no byte comes.
      close(go[1]);
      char ready;
      if (read(go[0], &ready, 1) == 1) announce();
      // _exit skips exit handlers and static destructors, so the child does not remove the
      // notification folder that the parent still uses.
      _exit(0);
    }
    close(go[0]);
    const bool prepared = prepare();
    if (prepared) {
      EXPECT_EQ(write(go[1], "!", 1), 1);
    }
    close(go[1]);  // without a byte, the child ends at once
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked only after the wait, so that a failed preparation leaves no child behind. A failing
    // assertion here ends this helper, not the test that called it.
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(WIFEXITED(status));
  }

  // The sockets listening in the notification folder.
  static std::vector<std::string> Sockets() {
    std::vector<std::string> sockets;
    for (const auto& entry : std::filesystem::directory_iterator(kNotificationFolder)) {
      if (entry.path().extension() == ".socket") sockets.push_back(entry.path());
    }
    return sockets;
  }

  // The caller closes the descriptor. It is returned even when connect fails, with the failure
  // recorded.
  static int ConnectTo(const std::string& path) {
    int peer = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return peer;
  }
};

TEST_F(ChangeChannelTest, EventsOfAnotherProcessArriveHereInTheirOrder) {
  // The registration is made before the child is let go, so the child finds this process listening
  // when it announces.
  InAnotherProcess([this] { return Watch("a") != 0; }, [] {
    for (char name = 'b'; name <= 'z'; ++name) {
      std::vector<BYTE> item = List(std::string("a") + name);
      // Only the last event flushes. Since order is kept, z being posted here means b to y were
      // posted before it, and the parent finds all 25 once the child has ended.
      SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST | (name == 'z' ? SHCNF_FLUSH : 0), Pidl(item),
                     nullptr);
    }
  });
  std::vector<Notification> taken = Take();
  ASSERT_EQ(taken.size(), 25u);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].item1, List(std::string("a") + static_cast<char>('b' + i)));
  }
}

TEST_F(ChangeChannelTest, APacketThatDoesNotParseEndsItsConnection) {
  ASSERT_NE(Watch("a"), 0u);
  std::vector<std::string> sockets = Sockets();
  ASSERT_EQ(sockets.size(), 1u);
  // version 1, flush, SHCNE_UPDATEITEM, then item 1 "ab" and no item 2
  const std::vector<BYTE> valid{1, 1, 0x00, 0x20, 0, 0, 8, 0, 3, 0, 'a', 3, 0, 'b', 0, 0, 0, 0};
  struct Row {
    const char* name;
    std::vector<BYTE> packet;
  };
  // A packet is a version byte, a flags byte, the event in four bytes with the lowest first (0x00
  // 0x20 0 0 is 0x2000), then each item behind a two-byte length, 0 for none. So the longer item
  // claims 9 bytes where 5 follow, the unterminated one spends its 3 bytes on a single entry, and
  // an entry size of 1 cannot even cover its own two bytes. Flags 3 sets bit 2 beside the flush
  // bit.
  const Row rows[] = {
      {"another version", {2, 1, 0x00, 0x20, 0, 0, 0, 0, 0, 0}},
      {"a flag not known", {1, 3, 0x00, 0x20, 0, 0, 0, 0, 0, 0}},
      {"cut in the header", {1, 1, 0x00, 0x20}},
      {"an item longer than the packet", {1, 1, 0x00, 0x20, 0, 0, 9, 0, 3, 0, 'a', 0, 0}},
      {"an item without its terminator", {1, 1, 0x00, 0x20, 0, 0, 3, 0, 3, 0, 'a', 0, 0}},
      {"an item with cb 1", {1, 1, 0x00, 0x20, 0, 0, 3, 0, 1, 0, 0, 0, 0}},
      {"bytes after the items", {1, 1, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 7}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int peer = ConnectTo(sockets[0]);
    ASSERT_EQ(send(peer, row.packet.data(), row.packet.size(), 0),
              static_cast<ssize_t>(row.packet.size()));
    BYTE answer;
    EXPECT_EQ(recv(peer, &answer, 1, 0), 0);  // closed, nothing delivered
    close(peer);
    EXPECT_TRUE(Take().empty());
  }
  // The bad packets cost only their own connections: the listener still accepts this one.
  int peer = ConnectTo(sockets[0]);
  ASSERT_EQ(send(peer, valid.data(), valid.size(), 0), static_cast<ssize_t>(valid.size()));
  BYTE answer = 0;
  // The flush flag asks for one byte back, sent once the event is posted, so Take needs no further
  // wait.
  EXPECT_EQ(recv(peer, &answer, 1, 0), 1);
  close(peer);
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(ChangeChannelTest, ASocketNoOneListensOnIsRemoved) {
  std::string stale = kNotificationFolder + "/1-stale.socket";
  int listening = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
  // bind creates the socket file, and closing the descriptor leaves it there. With no listener
  // behind it, a connection attempt is refused.
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(listening);  // its process ended without removing it

  std::vector<BYTE> item = List("ab");
  // Nothing is registered in this test, so the announcement alone must find the dead socket and
  // remove it.
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_IDLIST, Pidl(item), nullptr);
  EXPECT_FALSE(std::filesystem::exists(stale));
}

}  // namespace
