// Shell change notification: whoever changes an item announces it with SHChangeNotify, and
// every window registered for that kind of event on that item (or on its folder) is posted the
// registration's message. A message carries a change handle in wParam and this process's id in
// lParam (the new way of delivery); SHChangeNotification_Lock opens the handle to read the
// event and its two ID lists, SHChangeNotification_Unlock closes it.
//
// Events cross processes: an event announced in one process of the user reaches the
// registered windows of every other one (change_channel.h). Any thread may announce, register
// or deregister. A message is posted to the thread that owns
// the registered window, in the order the events were announced. A registration whose window
// no longer exists is dropped at the next event for it; deregistering closes the change handles
// of the registration that no one has locked (a locked one stays readable until its unlock).
#pragma once

#include "platform/idlist.h"
#include "platform/types.h"
#include "platform/window.h"

// Events (the lEvent bits).
inline constexpr LONG SHCNE_RENAMEITEM = 0x00000001;
inline constexpr LONG SHCNE_CREATE = 0x00000002;
inline constexpr LONG SHCNE_DELETE = 0x00000004;
inline constexpr LONG SHCNE_MKDIR = 0x00000008;
inline constexpr LONG SHCNE_RMDIR = 0x00000010;
inline constexpr LONG SHCNE_MEDIAINSERTED = 0x00000020;
inline constexpr LONG SHCNE_MEDIAREMOVED = 0x00000040;
inline constexpr LONG SHCNE_DRIVEREMOVED = 0x00000080;
inline constexpr LONG SHCNE_DRIVEADD = 0x00000100;
inline constexpr LONG SHCNE_NETSHARE = 0x00000200;
inline constexpr LONG SHCNE_NETUNSHARE = 0x00000400;
inline constexpr LONG SHCNE_ATTRIBUTES = 0x00000800;
inline constexpr LONG SHCNE_UPDATEDIR = 0x00001000;
inline constexpr LONG SHCNE_UPDATEITEM = 0x00002000;
inline constexpr LONG SHCNE_SERVERDISCONNECT = 0x00004000;
inline constexpr LONG SHCNE_UPDATEIMAGE = 0x00008000;
inline constexpr LONG SHCNE_DRIVEADDGUI = 0x00010000;
inline constexpr LONG SHCNE_RENAMEFOLDER = 0x00020000;
inline constexpr LONG SHCNE_FREESPACE = 0x00040000;
inline constexpr LONG SHCNE_EXTENDED_EVENT = 0x04000000;
inline constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
inline constexpr LONG SHCNE_DISKEVENTS = 0x0002381F;
inline constexpr LONG SHCNE_GLOBALEVENTS = 0x0C0581E0;
inline constexpr LONG SHCNE_ALLEVENTS = 0x7FFFFFFF;
inline constexpr LONG SHCNE_INTERRUPT = static_cast<LONG>(0x80000000);

// What the items of SHChangeNotify are (the SHCNF_TYPE part of uFlags), and when it returns.
inline constexpr UINT SHCNF_IDLIST = 0x0000;
inline constexpr UINT SHCNF_PATHA = 0x0001;
inline constexpr UINT SHCNF_PRINTERA = 0x0002;
inline constexpr UINT SHCNF_DWORD = 0x0003;
inline constexpr UINT SHCNF_PATHW = 0x0005;
inline constexpr UINT SHCNF_PRINTERW = 0x0006;
inline constexpr UINT SHCNF_TYPE = 0x00FF;
inline constexpr UINT SHCNF_FLUSH = 0x1000;
inline constexpr UINT SHCNF_FLUSHNOWAIT = 0x3000;
inline constexpr UINT SHCNF_NOTIFYRECURSIVE = 0x10000;
inline constexpr UINT SHCNF_PATH = SHCNF_PATHW;
inline constexpr UINT SHCNF_PRINTER = SHCNF_PRINTERW;

// Sources a registration listens to (fSources).
inline constexpr int SHCNRF_InterruptLevel = 0x0001;
inline constexpr int SHCNRF_ShellLevel = 0x0002;
inline constexpr int SHCNRF_RecursiveInterrupt = 0x1000;
inline constexpr int SHCNRF_NewDelivery = 0x8000;

// One watched item: events naming `pidl` itself or an item directly inside it, or with
// fRecursive any item below it. A null pidl is the desktop.
struct SHChangeNotifyEntry {
  PCIDLIST_ABSOLUTE pidl;
  BOOL fRecursive;
};

// Announces an event. With SHCNF_IDLIST the items are absolute ID lists (either may be null);
// the lists are copied. An event without SHCNE_INTERRUPT comes from the shell level, one with
// it from the interrupt level, and reaches the registrations listening to that source. Items of
// another type announce nothing. When the call returns, the event has been posted to every
// registered window of this process; SHCNF_FLUSH also waits until the other processes of the
// user have posted it to theirs.
void SHChangeNotify(LONG wEventId, UINT uFlags, LPCVOID dwItem1, LPCVOID dwItem2);

// Registers `hwnd` for the events in `fEvents` on the `cEntries` items of `pshcne` (copied):
// each such event posts `wMsg` to it. Answers the registration's id, never 0; 0 with
// ERROR_INVALID_WINDOW_HANDLE for no window, or ERROR_INVALID_PARAMETER for no entries, no
// event, no source, or a registration without SHCNRF_NewDelivery (the only way of delivery
// here).
ULONG SHChangeNotifyRegister(HWND hwnd, int fSources, LONG fEvents, UINT wMsg, int cEntries,
                             const SHChangeNotifyEntry* pshcne);
// Ends a registration; FALSE when there is none of that id.
BOOL SHChangeNotifyDeregister(ULONG ulID);

// Opens the change handle a message brought (wParam, lParam): `*pppidl` becomes an array of
// the event's two absolute ID lists (either may be null) and `*plEvent` its event, both valid
// until the answered lock is unlocked. Null, with the outputs cleared, for a handle that is
// not open (unlocked before, or its registration ended) or a process id that is not this one.
HANDLE SHChangeNotification_Lock(HANDLE hChange, DWORD dwProcId, PIDLIST_ABSOLUTE** pppidl,
                                 LONG* plEvent);
// Closes what the lock opened, the change handle with it; FALSE for no open lock.
BOOL SHChangeNotification_Unlock(HANDLE hLock);
