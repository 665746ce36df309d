// Windows and messages: a table of windows (class, title, parent, styles, window procedure and
// user data) and a message queue per thread that the host pumps. Nothing is drawn; a window is
// a handle that code can own, name, find the parent of and post messages to.
//
// A window belongs to the thread that created it: only that thread destroys it or reads its
// messages, and its procedure runs on that thread. PostMessageW may be called from any thread.
// Destroying a window destroys the windows it parents (owns) first. When a thread ends, its
// windows leave the table without further messages.
#pragma once

#include <cstdint>

#include "platform/errors.h"
#include "platform/types.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using ATOM = WORD;
struct HMENU__;
using HMENU = HMENU__*;

using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD dwTime);

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

// Styles.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;

// SetWindowLongPtrW / GetWindowLongPtrW slots.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWL_STYLE = -16;  // read only here
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

// The parent that makes a window message-only: it has no parent or owner and only receives
// messages.
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));

// The shortest timer interval, in milliseconds; shorter ones are raised to it.
inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;

// PeekMessageW
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// A window class: the procedure every window of the class starts with. The fields after
// lpfnWndProc and hInstance have no effect here and may be zero.
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HANDLE hIcon;
  HANDLE hCursor;
  HANDLE hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

// What WM_CREATE carries in lParam.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

// One queued message.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Registers a class by name (compared without regard to ASCII letter case). Answers a non-zero
// atom, or 0 with ERROR_CLASS_ALREADY_EXISTS, or ERROR_INVALID_PARAMETER for a missing name or
// procedure. The class "STATIC" exists from the start, with DefWindowProcW as its procedure.
ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);

// Creates a window of a registered class on the calling thread, then sends it WM_CREATE with a
// CREATESTRUCTW; a procedure answering -1 destroys it again and the call fails. `hWndParent`
// (null or a window) becomes the parent or owner; HWND_MESSAGE makes a message-only window,
// without either. Answers null with ERROR_CANNOT_FIND_WND_CLASS
// or ERROR_INVALID_WINDOW_HANDLE (bad parent). Position, size and menu are kept by no one.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam);

// Destroys the windows it parents, then sends WM_DESTROY and WM_NCDESTROY and removes the
// window and its queued messages. Called again while that goes on (from the window's own
// procedure), it answers TRUE and does nothing more. Its timers end with it, and its user data
// reads 0 from then on. FALSE with ERROR_INVALID_WINDOW_HANDLE for
// no window, or ERROR_ACCESS_DENIED when called from a thread that does not own it.
BOOL DestroyWindow(HWND hWnd);

BOOL IsWindow(HWND hWnd);
// The parent or owner; null for none or for no window.
HWND GetParent(HWND hWnd);
// The child window (WS_CHILD, its id given as CreateWindowExW's hMenu) of `hDlg` with that id;
// null with ERROR_CONTROL_ID_NOT_FOUND when there is none.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);

// Copies the title into `lpString` (at most nMaxCount - 1 characters, terminated) and answers
// the characters copied; 0 for no window or no room.
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
int GetWindowTextLengthW(HWND hWnd);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);

// GWLP_WNDPROC (a WNDPROC) or GWLP_USERDATA. Set answers the previous value; both answer 0 with
// ERROR_INVALID_WINDOW_HANDLE for no window, ERROR_INVALID_PARAMETER for another slot.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
// Also GWL_STYLE and GWL_EXSTYLE, the styles the window was created with.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);

// The default answer to any message: 0.
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Queues a message for the thread that owns `hWnd`; a null window queues it for the calling
// thread with no window. Any thread may post. FALSE with ERROR_INVALID_WINDOW_HANDLE.
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT with `nExitCode` for the calling thread.
void PostQuitMessage(int nExitCode);
// Calls the window's procedure and answers its result. From another thread than the window's,
// the message waits until that thread next reads its queue (GetMessageW, PeekMessageW), and
// messages sent to the waiting thread meanwhile are handled; 0 when the window or its thread
// ends first. 0 with ERROR_INVALID_WINDOW_HANDLE for no window.
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Starts (or, for the same window and id, restarts) a timer of the window's thread: every
// `uElapse` milliseconds (at least USER_TIMER_MINIMUM) a WM_TIMER with the id in wParam and
// `lpTimerFunc` in lParam is read from its queue once nothing else is queued there, at most one
// at a time. With a procedure, DispatchMessageW calls it instead of the window's. A null window
// gets a new id, for the calling thread. Answers that id, or for a window a non-zero value; 0
// with ERROR_INVALID_WINDOW_HANDLE.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
// Ends a timer; FALSE when the window (or, for null, the calling thread) has none of that id.
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Handles the messages sent to the calling thread, then takes its next posted message (or due
// timer) for `hWnd` (null: any) whose number lies within [wMsgFilterMin, wMsgFilterMax] (both
// 0: any), waiting for one. Answers 0 for WM_QUIT, else
// non-zero.
BOOL GetMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// As GetMessageW without waiting: FALSE when no message matches. PM_REMOVE takes it.
BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Calls the procedure of the message's window (or a WM_TIMER's timer procedure); 0 for a
// message without a window or for a window that no longer exists.
LRESULT DispatchMessageW(const MSG* lpMsg);
