/*
 * Exercises the window table and the message pump through the public functions, mostly with one
 * window class whose procedure records what it receives. Tests create windows, cause messages by
 * creating, destroying, posting, sending or letting timers run, and then compare the record or the
 * message read. Threads are joined before their results are checked. The class is registered once
 * for the suite, while the record is emptied before each test.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"

namespace {

// Every message a window of the test class received, in order.
struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
};
// Has no lock of its own. A procedure runs on its window's thread, so a test may read this only on
// that thread or after joining it.
std::vector<Received> received;
int received_destroy = 0;

LRESULT RecordingProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  received.push_back({hwnd, message, wparam});
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    // Keeps the creation parameter as user data, so a test can check that it arrived and that it
    // disappears with the window.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // The title doubles as a switch for refusing creation. It must not be null, as a string is
    // built from it.
    if (std::u16string(create->lpszName) == u"refuse") return -1;
  }
  // Differs from the 0 that stands for a missing window or an ended thread, so a 7 proves that
  // this procedure ran.
  return 7;
}

class WindowTest : public testing::Test {
 protected:
  // Once per suite, because the class table outlives each test and a second registration of the
  // name would answer 0.
  static void SetUpTestSuite() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = RecordingProcedure;
    window_class.lpszClassName = u"TarnTestWindow";
    ASSERT_NE(RegisterClassW(&window_class), 0);
  }
  void SetUp() override { received.clear(); }

  static HWND Create(const char16_t* title, HWND parent = nullptr, void* data = nullptr) {
    // Spelled in lower case, unlike the registration, so each window created here also checks that
    // case is ignored.
    return CreateWindowExW(0, u"tarntestwindow", title, WS_POPUP, 0, 0, 0, 0, parent, nullptr,
                           nullptr, data);
  }
};

TEST_F(WindowTest, KeepsClassTitleParentAndUserData) {
  int data = 0;
  HWND owner = Create(u"Open");
  HWND hwnd = Create(u"", owner, &data);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_LE(reinterpret_cast<std::uintptr_t>(hwnd), 0xFFFFFFFFu);  // travels in 32 bits
  EXPECT_EQ(GetParent(hwnd), owner);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&data));

  // Exactly enough for "Open" and its terminator; the longer class name is cut to four characters
  // below.
  char16_t text[5];
  EXPECT_EQ(GetWindowTextW(owner, text, 5), 4);
  EXPECT_EQ(std::u16string(text), u"Open");
  EXPECT_EQ(GetWindowTextW(owner, text, 3), 2);  // cut to fit, terminated
  EXPECT_EQ(std::u16string(text), u"Op");
  ASSERT_TRUE(SetWindowTextW(owner, u"Save As"));
  EXPECT_EQ(GetWindowTextLengthW(owner), 7);
  EXPECT_EQ(GetClassNameW(hwnd, text, 5), 4);
  EXPECT_EQ(std::u16string(text), u"Tarn");

  EXPECT_TRUE(DestroyWindow(owner));
}

TEST_F(WindowTest, RefusedCreationAndUnknownClassOrParentFail) {
  EXPECT_EQ(Create(u"refuse"), nullptr);
  ASSERT_EQ(received.size(), 3u);  // WM_CREATE, then the destruction of the refused window
  EXPECT_FALSE(IsWindow(received[0].hwnd));

  EXPECT_EQ(
      CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  // Handles start at 0x10000, so 0x4 cannot belong to a window.
  EXPECT_EQ(Create(u"", reinterpret_cast<HWND>(0x4)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowTest, DestroyingAnOwnerDestroysWhatItOwnsFirst) {
  HWND owner = Create(u"owner");
  HWND owned = Create(u"owned", owner);
  // Drops the two WM_CREATE entries, leaving only the destruction in the record.
  received.clear();
  ASSERT_TRUE(DestroyWindow(owner));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Received& r : received) order.emplace_back(r.hwnd, r.message);
  EXPECT_EQ(
      order,
      (std::vector<std::pair<HWND, UINT>>{
          {owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {owner, WM_DESTROY}, {owner, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(DestroyWindow(owner));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

LRESULT SelfDestroyingProcedure(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_DESTROY) {
    ++received_destroy;
    EXPECT_TRUE(DestroyWindow(hwnd));  // already going: no second WM_DESTROY
  }
  return 0;
}

TEST_F(WindowTest, DestroyingAgainFromTheProcedureEndsOnce) {
  HWND hwnd = Create(u"");
  // Replaced after creation, so WM_CREATE still went to the recording procedure and only later
  // messages come here.
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SelfDestroyingProcedure));
  received_destroy = 0;
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(received_destroy, 1);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, PostedMessagesReachTheOwningThreadsPump) {
  HWND hwnd = Create(u"");
  std::thread poster([hwnd] {
    EXPECT_TRUE(PostMessageW(hwnd, WM_USER + 1, 11, 0));
    EXPECT_FALSE(DestroyWindow(hwnd));  // not this thread's window
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    MSG none;
    EXPECT_FALSE(PeekMessageW(&none, nullptr, 0, 0, PM_REMOVE));  // its own queue is empty
  });
  poster.join();
  // Posted after the join, so it stands behind the other thread's message and the order of the two
  // reads below is certain.
  PostQuitMessage(3);
  received.clear();

  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(DispatchMessageW(&msg), 7);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, WM_USER + 1);
  EXPECT_EQ(received[0].wparam, 11u);
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(hwnd);
}

TEST_F(WindowTest, PeekFiltersAndDestructionDropsQueuedMessages) {
  HWND first = Create(u"");
  HWND second = Create(u"");
  PostMessageW(first, WM_USER, 1, 0);
  PostMessageW(second, WM_USER + 5, 2, 0);
  MSG msg;
  // Both conditions must hold: the message for the first window is in range but has the wrong
  // window, and the second window's has number WM_USER + 5, beyond the upper end.
  EXPECT_FALSE(PeekMessageW(&msg, second, WM_USER, WM_USER + 1, PM_REMOVE));
  // Left in the queue on purpose, so that destroying the window has a message to drop.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 9, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, second);
  DestroyWindow(second);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, first);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(second, WM_USER, 0, 0));
  DestroyWindow(first);
}

TEST_F(WindowTest, WindowsOfAnEndedThreadAreGone) {
  HWND hwnd = nullptr;
  // The thread's clean-up runs before the join returns, so the window is already gone at the
  // check.
  std::thread([&hwnd] { hwnd = Create(u"worker"); }).join();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, AMessageOnlyWindowHasNoParentAndItsUserDataGoesWithIt) {
  int data = 0;
  HWND hwnd = Create(u"", HWND_MESSAGE, &data);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetParent(hwnd), nullptr);
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0);
}

TEST_F(WindowTest, SentMessagesRunOnTheWindowsThreadAndAnswer) {
  HWND hwnd = Create(u"");
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 2, 5, 0), 7);  // its own thread: called at once
  received.clear();

  LRESULT answer = 0;
  std::thread sender([hwnd, &answer] { answer = SendMessageW(hwnd, WM_USER + 3, 6, 0); });
  // The sender stays blocked until this thread reads its queue, so the loop peeks until the
  // procedure has run. The peeks themselves find nothing, as a sent message is not a posted one.
  MSG msg;
  while (received.empty()) PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  sender.join();
  EXPECT_EQ(answer, 7);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, WM_USER + 3);
  DestroyWindow(hwnd);
}

TEST_F(WindowTest, ASendToAThreadThatEndsAnswersZero) {
  std::atomic<HWND> hwnd = nullptr;
  std::atomic<bool> sending = false;
  std::thread owner([&] {
    hwnd = Create(u"");
    while (!sending) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // ends without reading its queue
  });
  while (hwnd == nullptr) std::this_thread::yield();
  // Starts at a value the call is not expected to give, so the 0 must come from SendMessageW.
  LRESULT answer = -1;
  std::thread sender([&] {
    // Raised just before the call, so the send may come before or after the owner ends. Both give
    // 0: either the clean-up answers it, or the window is no longer found.
    sending = true;
    answer = SendMessageW(hwnd, WM_USER, 0, 0);
  });
  owner.join();
  sender.join();
  EXPECT_EQ(answer, 0);
}

int timer_calls = 0;
void CountingTimer(HWND, UINT message, UINT_PTR, DWORD) {
  EXPECT_EQ(message, WM_TIMER);
  ++timer_calls;
}

TEST_F(WindowTest, TimersTickThroughThePumpUntilKilled) {
  HWND hwnd = Create(u"");
  ASSERT_NE(SetTimer(hwnd, 9, 1, nullptr), 0u);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 9u);
  // The requested 1 ms was raised to 10 and the next tick counts from the read above, so none is
  // due yet.
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE));  // one at a time
  EXPECT_TRUE(KillTimer(hwnd, 9));
  EXPECT_FALSE(KillTimer(hwnd, 9));

  timer_calls = 0;
  // The id 0 is ignored for a null window; the one answered is what the message carries and what
  // KillTimer needs.
  UINT_PTR id = SetTimer(nullptr, 0, 1, CountingTimer);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, id);
  DispatchMessageW(&msg);
  EXPECT_EQ(timer_calls, 1);
  EXPECT_TRUE(KillTimer(nullptr, id));

  SetTimer(hwnd, 1, 1, nullptr);
  DestroyWindow(hwnd);
  PostMessageW(nullptr, WM_USER, 0, 0);
  // Longer than the 10 ms minimum, so a timer that had outlived its window would be due by now and
  // the last peek would find it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);  // the window's timer ended with it
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
