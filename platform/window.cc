/*
 * Keeps window classes, windows and one message queue per thread in a single process-wide table,
 * and runs window procedures with the table's mutex released. A posted message goes into the queue
 * of the window's thread, whose pump takes it out and passes it to DispatchMessageW. A message
 * sent from another thread waits in a separate list, which the receiving thread works off when it
 * pumps or while it waits for an answer of its own. Timers queue nothing: a due one becomes a
 * WM_TIMER at the moment the pump reads it. A thread's queue exists from before its first window
 * until the thread ends.
 */
#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"

namespace {

// Class names compare without regard to ASCII letter case.
std::u16string ClassKey(LPCWSTR name) {
  // The name must not be null; callers check that first. Letters outside a to z stay as they are,
  // so é and É give different keys.
  std::u16string key(name);
  for (char16_t& c : key) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return key;
}

using Clock = std::chrono::steady_clock;

struct Queue;

// A message another thread sent, waiting for this thread to handle it.
struct SentMessage {
  // The message is fixed before the entry is queued, so the receiving thread can read it without
  // the mutex. The result and the done flag are written and read under it.
  MSG message;
  std::shared_ptr<Queue> reply_to;  // the sender's queue, woken when the answer is there
  LRESULT result = 0;
  bool done = false;
};

// A timer is identified by window and id together. The procedure may be null, and it travels to
// DispatchMessageW in the message's lParam.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  std::chrono::milliseconds interval;
  Clock::time_point due;
  TIMERPROC procedure;
};

// All fields are guarded by the table's mutex. One condition variable serves every kind of event,
// including an answer to a sent message, so whoever wakes must check again what it was waiting
// for.
struct Queue {
  std::deque<MSG> messages;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  std::condition_variable arrived;  // a message was posted or sent, or a timer changed
};

struct WindowClass {
  std::u16string name;  // as it was registered
  WNDPROC procedure;
};

// Class name and procedure are copied in at creation. Unregistering the class therefore leaves its
// windows as they are, and replacing one window's procedure does not touch other windows of the
// class.
struct Window {
  std::u16string class_name;
  std::u16string title;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = nullptr;
  int id = 0;  // a child window's, from CreateWindowExW's hMenu
  WNDPROC procedure = nullptr;
  LONG_PTR user_data = 0;
  std::thread::id thread;
  bool destroying = false;  // WM_DESTROY or WM_NCDESTROY is on its way
};

// Everything lives under one mutex, which is never held while a window procedure runs.
struct Table {
  std::mutex mutex;
  // Keys are folded to upper case while the value keeps the registered spelling, which is what
  // GetClassNameW gives back.
  std::map<std::u16string, WindowClass> classes{{u"STATIC", {u"Static", DefWindowProcW}}};
  std::map<HWND, Window> windows;
  std::map<std::thread::id, std::shared_ptr<Queue>> queues;
  std::uintptr_t next_handle = 0x10000;  // handle values stay within 32 bits
  ATOM next_atom = 0xC000;
  UINT_PTR next_thread_timer = 1;
};

Table& TheTable() {
  static Table* table = new Table;  // outlives every thread's clean-up at exit
  return *table;
}

// Takes a thread's windows and queue out of the table when the thread ends.
struct ThreadCleanup {
  ~ThreadCleanup() {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    std::thread::id self = std::this_thread::get_id();
    // Windows and queue leave under the same lock, so a window found in the table has its thread's
    // queue there too. The queues.at calls elsewhere depend on this.
    std::erase_if(table.windows, [self](const auto& entry) { return entry.second.thread == self; });
    auto queue = table.queues.find(self);
    if (queue == table.queues.end()) return;
    // Whoever still waits for an answer from this thread gets 0.
    for (const std::shared_ptr<SentMessage>& sent : queue->second->sent) {
      // The result was initialised to 0 and is left so. Without the flag and the wake-up the
      // sender would wait forever, as no thread is left to work off this list.
      sent->done = true;
      sent->reply_to->arrived.notify_all();
    }
    table.queues.erase(queue);
  }
};

// The calling thread's queue, created on first use; the table's mutex must be held.
const std::shared_ptr<Queue>& OwnQueuePointer(Table& table) {
  // Constructed on a thread's first pass through here, so its destructor runs when that thread
  // ends. Creating the queue and arranging its removal thus go together.
  thread_local ThreadCleanup cleanup;
  std::shared_ptr<Queue>& queue = table.queues[std::this_thread::get_id()];
  if (!queue) queue = std::make_shared<Queue>();
  return queue;
}

Queue& OwnQueue(Table& table) {
  return *OwnQueuePointer(table);
}

Window* Find(Table& table, HWND hwnd) {
  auto it = table.windows.find(hwnd);
  return it == table.windows.end() ? nullptr : &it->second;
}

// The range includes both ends, and only 0 with 0 switches it off: a minimum of WM_USER with a
// maximum of 0 lets nothing but WM_QUIT through. A null window also accepts messages that have no
// window.
bool Matches(const MSG& message, HWND hwnd, UINT min, UINT max) {
  if (message.message == WM_QUIT) return true;  // ends every pump, whatever it filters
  if (hwnd != nullptr && message.hwnd != hwnd) return false;
  if (min == 0 && max == 0) return true;
  return message.message >= min && message.message <= max;
}

MSG TimerMessage(const Timer& timer) {
  return {timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure)};
}

// Takes (or copies) the first matching posted message of the calling thread's queue, else
// the first matching due timer's WM_TIMER.
bool TakeMessage(Queue& queue, MSG* out, HWND hwnd, UINT min, UINT max, bool remove) {
  // Scans from the oldest message and skips those the filter rejects, which keep their place for a
  // later read with another filter.
  for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
    if (!Matches(*it, hwnd, min, max)) continue;
    *out = *it;
    if (remove) queue.messages.erase(it);
    return true;
  }
  const Clock::time_point now = Clock::now();
  // Reached only when no posted message matched, so a busy queue holds timers back. Among several
  // due timers the first in the list wins, not the one overdue longest.
  for (Timer& timer : queue.timers) {
    if (timer.due > now || !Matches(TimerMessage(timer), hwnd, min, max)) continue;
    *out = TimerMessage(timer);
    // The next tick counts from the reading, so missed ticks are not made up: with an interval of
    // 10 ms, a tick due at 100 but read at 135 is next due at 145. A read that does not remove
    // leaves the timer due, and the next read sees it again.
    if (remove) timer.due = now + timer.interval;
    return true;
  }
  return false;
}

// When the first timer a pump with these filters would take is due; max() for none.
Clock::time_point NextTimerDue(const Queue& queue, HWND hwnd, UINT min, UINT max) {
  Clock::time_point next = Clock::time_point::max();
  // Uses the same test as TakeMessage. Counting a due timer that the filter rejects would make
  // GetMessageW wake at once, take nothing and spin.
  for (const Timer& timer : queue.timers) {
    if (Matches(TimerMessage(timer), hwnd, min, max)) next = std::min(next, timer.due);
  }
  return next;
}

LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC procedure;
  {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    Window* window = Find(table, hwnd);
    if (window == nullptr) return 0;
    // The pointer is copied out so the call can happen without the mutex. The mutex is not
    // recursive, and a procedure that called back into functions such as SetWindowLongPtrW would
    // otherwise block on itself.
    procedure = window->procedure;
  }
  return procedure(hwnd, message, wparam, lparam);
}

// Answers the messages other threads sent to this one; `lock` holds the table's mutex and is
// let go while each procedure runs.
void HandleSentMessages(std::unique_lock<std::mutex>& lock, Queue& queue) {
  while (!queue.sent.empty()) {
    std::shared_ptr<SentMessage> sent = queue.sent.front();
    // Taken off the list before the mutex is released: the procedure may pump or send messages
    // itself, and that nested run must not handle this entry a second time.
    queue.sent.pop_front();
    lock.unlock();
    const MSG& m = sent->message;
    // If the window was destroyed while the message waited, CallProcedure finds nothing and the
    // sender gets 0.
    LRESULT result = CallProcedure(m.hwnd, m.message, m.wParam, m.lParam);
    lock.lock();
    sent->result = result;
    // Set with the mutex held again, because the sender tests this flag under it before going to
    // sleep; the wake-up cannot slip in between its test and its wait.
    sent->done = true;
    sent->reply_to->arrived.notify_all();
  }
}

int CopyText(const std::u16string& text, LPWSTR out, int max) {
  if (out == nullptr || max <= 0) return 0;
  // One place is kept for the terminator: "Open" with room for 3 gives min(4, 2) = 2, so "Op" is
  // written and 2 answered. With room for 1 only the terminator is written.
  int count = std::min(static_cast<int>(text.size()), max - 1);
  text.copy(out, count);
  out[count] = u'\0';
  return count;
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* lpWndClass) {
  if (lpWndClass == nullptr || lpWndClass->lpszClassName == nullptr ||
      lpWndClass->lpfnWndProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  WindowClass window_class{lpWndClass->lpszClassName, lpWndClass->lpfnWndProc};
  // An existing entry is not overwritten by emplace, so a second registration under the same
  // folded name leaves the first procedure in force.
  if (!table.classes.emplace(ClassKey(lpWndClass->lpszClassName), window_class).second) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return table.next_atom++;
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
  if (lpClassName == nullptr) return FALSE;
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  if (table.classes.erase(ClassKey(lpClassName)) == 0) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  return TRUE;
}

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam) {
  HWND hwnd;
  {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    // A null class name is treated like an unknown one and ends in the same error.
    auto found =
        lpClassName == nullptr ? table.classes.end() : table.classes.find(ClassKey(lpClassName));
    if (found == table.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // Must come before the parent check, which would reject this special value because it is not a
    // handle in the table.
    if (hWndParent == HWND_MESSAGE) hWndParent = nullptr;
    if (hWndParent != nullptr && Find(table, hWndParent) == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // Makes sure the thread has a queue before the window can be found, since posting, sending and
    // timers look up the owner's queue without creating it. It also arranges the clean-up at
    // thread end.
    OwnQueue(table);
    hwnd = reinterpret_cast<HWND>(table.next_handle);
    // Handles only count up, 0x10000, then 0x10004 and so on, so a stale handle does not come to
    // mean a later window.
    table.next_handle += 4;
    Window& window = table.windows[hwnd];
    window.class_name = found->second.name;
    window.title = lpWindowName != nullptr ? lpWindowName : u"";
    window.style = dwStyle;
    window.ex_style = dwExStyle;
    window.parent = hWndParent;
    // For windows without WS_CHILD the argument is a menu rather than an id, so the id stays 0.
    if ((dwStyle & WS_CHILD) != 0) window.id = static_cast<int>(reinterpret_cast<intptr_t>(hMenu));
    window.procedure = found->second.procedure;
    window.thread = std::this_thread::get_id();
  }
  // Passes on the caller's own arguments, so the name may be null here although the stored title
  // is then empty. Only the parent can differ: for HWND_MESSAGE it is null by now.
  CREATESTRUCTW create{lpParam,
                       hInstance,
                       hMenu,
                       hWndParent,
                       nHeight,
                       nWidth,
                       Y,
                       X,
                       static_cast<LONG>(dwStyle),
                       lpWindowName,
                       lpClassName,
                       dwExStyle};
  if (CallProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    // Takes the normal route, so a procedure that refused creation still receives WM_DESTROY and
    // WM_NCDESTROY for that window.
    DestroyWindow(hwnd);
    return nullptr;
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hWnd) {
  // Handles are gathered under the mutex and destroyed after its release, because each nested call
  // locks it again and changes the map being walked.
  std::vector<HWND> owned;
  {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    Window* window = Find(table, hWnd);
    if (window == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (window->thread != std::this_thread::get_id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A procedure that destroys its window again while it is told of the destruction (an
    // owner object's destructor, say) finds it already going.
    if (window->destroying) return TRUE;
    window->destroying = true;
    for (const auto& [handle, other] : table.windows) {
      if (other.parent == hWnd) owned.push_back(handle);
    }
  }
  for (HWND child : owned) DestroyWindow(child);
  CallProcedure(hWnd, WM_DESTROY, 0, 0);
  CallProcedure(hWnd, WM_NCDESTROY, 0, 0);
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  // Removed only after both messages, so the procedure can still read the title, parent and user
  // data while it handles them.
  table.windows.erase(hWnd);
  Queue& queue = OwnQueue(table);
  // Only posted messages are dropped here. Those sent by other threads stay in their list until
  // the thread reads it, and are then answered with 0.
  std::erase_if(queue.messages, [hWnd](const MSG& m) { return m.hwnd == hWnd; });
  std::erase_if(queue.timers, [hWnd](const Timer& timer) { return timer.hwnd == hWnd; });
  return TRUE;
}

BOOL IsWindow(HWND hWnd) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  return Find(table, hWnd) != nullptr;
}

HWND GetParent(HWND hWnd) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  Window* window = Find(table, hWnd);
  return window != nullptr ? window->parent : nullptr;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  // Looks at direct children only. If two share an id, the one with the lower handle, the earlier
  // created, is found.
  for (const auto& [handle, window] : table.windows) {
    if (window.parent == hDlg && (window.style & WS_CHILD) != 0 && window.id == nIDDlgItem) {
      return handle;
    }
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  Window* window = Find(table, hWnd);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    // Leaves an empty string behind, so a caller that ignores the answer does not read an unset
    // buffer.
    if (lpString != nullptr && nMaxCount > 0) lpString[0] = u'\0';
    return 0;
  }
  return CopyText(window->title, lpString, nMaxCount);
}

int GetWindowTextLengthW(HWND hWnd) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  Window* window = Find(table, hWnd);
  // Counts characters without the terminator, so a buffer for GetWindowTextW needs one more.
  return window != nullptr ? static_cast<int>(window->title.size()) : 0;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  Window* window = Find(table, hWnd);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Writes the title directly and sends the window no WM_SETTEXT, so any thread may call this
  // without waiting for the owner.
  window->title = lpString != nullptr ? lpString : u"";
  return TRUE;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  Window* window = Find(table, hWnd);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CopyText(window->class_name, lpClassName, nMaxCount);
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  Window* window = Find(table, hWnd);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR previous;
  if (nIndex == GWLP_USERDATA) {
    previous = window->user_data;
    window->user_data = dwNewLong;
  } else if (nIndex == GWLP_WNDPROC && dwNewLong != 0) {
    previous = reinterpret_cast<LONG_PTR>(window->procedure);
    window->procedure = reinterpret_cast<WNDPROC>(dwNewLong);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);  // a previous value of 0 is then no failure
  return previous;
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  Window* window = Find(table, hWnd);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (nIndex == GWLP_USERDATA) return window->user_data;
  if (nIndex == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(window->procedure);
  if (nIndex == GWL_STYLE) return window->style;
  if (nIndex == GWL_EXSTYLE) return window->ex_style;
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  Queue* queue;
  if (hWnd == nullptr) {
    queue = &OwnQueue(table);
  } else {
    Window* window = Find(table, hWnd);
    if (window == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // The queue belongs to the thread that created the window, whichever thread is posting.
    queue = table.queues.at(window->thread).get();
  }
  queue->messages.push_back({hWnd, Msg, wParam, lParam});
  queue->arrived.notify_all();
  return TRUE;
}

void PostQuitMessage(int nExitCode) {
  // Goes to the back of the queue, so messages posted earlier are read first unless the pump's
  // filter skips them.
  PostMessageW(nullptr, WM_QUIT, static_cast<WPARAM>(nExitCode), 0);
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Table& table = TheTable();
  std::unique_lock lock(table.mutex);
  Window* window = Find(table, hWnd);
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (window->thread == std::this_thread::get_id()) {
    // The procedure runs directly as a nested call, ahead of anything queued. The lock has to go
    // first, since CallProcedure takes it again.
    lock.unlock();
    return CallProcedure(hWnd, Msg, wParam, lParam);
  }
  std::shared_ptr<Queue> own = OwnQueuePointer(table);
  auto sent = std::make_shared<SentMessage>(SentMessage{{hWnd, Msg, wParam, lParam}, own});
  Queue& target = *table.queues.at(window->thread);
  target.sent.push_back(sent);
  target.arrived.notify_all();
  // Two threads sending to each other both get their answers.
  while (!sent->done) {
    // While waiting, this thread answers what others send it. If two threads send to each other
    // and both merely slept, neither procedure would run and neither would wake.
    if (!own->sent.empty()) {
      HandleSentMessages(lock, *own);
    } else {
      own->arrived.wait(lock);
    }
  }
  return sent->result;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  Queue* queue;
  if (hWnd == nullptr) {
    queue = &OwnQueue(table);
    // A null window ignores the id passed in, so a thread timer cannot be restarted this way; each
    // call starts another one.
    nIDEvent = table.next_thread_timer++;
  } else {
    Window* window = Find(table, hWnd);
    if (window == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    queue = table.queues.at(window->thread).get();
  }
  const std::chrono::milliseconds interval(std::max(uElapse, USER_TIMER_MINIMUM));
  Timer timer{hWnd, nIDEvent, interval, Clock::now() + interval, lpTimerFunc};
  // Restarting replaces interval, deadline and procedure together: a timer about to fire waits a
  // full new interval.
  auto same = std::ranges::find_if(queue->timers, [&](const Timer& other) {
    return other.hwnd == hWnd && other.id == nIDEvent;
  });
  if (same != queue->timers.end()) {
    *same = timer;
  } else {
    queue->timers.push_back(timer);
  }
  queue->arrived.notify_all();  // a waiting pump takes the new deadline into account
  // A window timer with id 0 answers 1, because 0 would read as failure. It is still stored under
  // 0, and KillTimer needs that id.
  return hWnd == nullptr || nIDEvent != 0 ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  Window* window = hWnd != nullptr ? Find(table, hWnd) : nullptr;
  // Any thread may end a window's timer, as the lookup goes to the owner's queue. Thread timers
  // can only be reached from their own thread.
  Queue& queue = window != nullptr ? *table.queues.at(window->thread) : OwnQueue(table);
  return std::erase_if(queue.timers,
                       [&](const Timer& timer) {
                         return timer.hwnd == hWnd && timer.id == uIDEvent;
                       }) != 0
             ? TRUE
             : FALSE;
}

BOOL GetMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  Table& table = TheTable();
  std::unique_lock lock(table.mutex);
  std::shared_ptr<Queue> queue = OwnQueuePointer(table);
  for (;;) {
    // Sent messages are handled on every turn before a posted one is taken. The mutex is held
    // again from then until the wait releases it, so nothing can arrive unnoticed in between.
    HandleSentMessages(lock, *queue);
    if (TakeMessage(*queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) break;
    const Clock::time_point due = NextTimerDue(*queue, hWnd, wMsgFilterMin, wMsgFilterMax);
    // The maximum only marks that no timer applies, so the wait has no deadline. After either wait
    // the loop starts over, as the wake-up may concern a message the filter rejects.
    if (due == Clock::time_point::max()) {
      queue->arrived.wait(lock);
    } else {
      queue->arrived.wait_until(lock, due);
    }
  }
  return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  Table& table = TheTable();
  std::unique_lock lock(table.mutex);
  std::shared_ptr<Queue> queue = OwnQueuePointer(table);
  // Runs even if no posted message matches afterwards, so polling with this function is enough to
  // answer other threads.
  HandleSentMessages(lock, *queue);
  return TakeMessage(*queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax,
                     (wRemoveMsg & PM_REMOVE) != 0)
             ? TRUE
             : FALSE;
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
  if (lpMsg == nullptr) return 0;
  // The timer's procedure comes from the message itself, with no window lookup, which is how
  // timers without a window get called.
  if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
    auto procedure = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::now().time_since_epoch());
    // The time comes from the steady clock and is cut down to a DWORD, so it is useful for
    // differences between ticks, not as a time of day.
    procedure(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, static_cast<DWORD>(milliseconds.count()));
    return 0;
  }
  if (lpMsg->hwnd == nullptr) return 0;
  return CallProcedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
