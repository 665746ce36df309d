/*
 * Keeps the windows registered for shell change events and posts them a message for each event
 * that touches an item they watch. SHChangeNotify delivers to this process's registrations first
 * and then announces to other processes; events from those come in through DeliverHere on the
 * listening thread. A message carries only a handle and the process id: the receiver opens the
 * event with SHChangeNotification_Lock and ends it with SHChangeNotification_Unlock. One mutex
 * guards registrations and changes, and a change that is never opened stays until its registration
 * ends.
 */
#include "platform/change_notify.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/change_channel.h"
#include "platform/errors.h"
#include "platform/module.h"

namespace {

struct WatchedItem {
  std::unique_ptr<ITEMIDLIST> pidl;  // never null: the desktop is the empty list
  bool recursive;
};

struct Registration {
  HWND hwnd;
  int sources;
  LONG events;
  UINT message;
  std::vector<WatchedItem> items;
};

// What one change handle opens: the event as announced, for one registration.
struct Change {
  ULONG registration;
  LONG event;
  std::unique_ptr<ITEMIDLIST> lists[2];
  // Point to the lists above. The Change is heap-allocated, so the array handed out stays put
  // while the map grows.
  PIDLIST_ABSOLUTE pointers[2];  // what a lock hands out
  // Counts nested locks; the change is erased when this returns to 0, so the handle cannot be
  // opened again afterwards.
  int locks = 0;
  bool orphaned = false;  // its registration ended while it was locked
};

struct State {
  std::mutex mutex;
  std::map<ULONG, Registration> registrations;
  std::unordered_map<std::uintptr_t, std::unique_ptr<Change>> changes;
  // Both counters start at 1: 0 is the failure answer of SHChangeNotifyRegister, and a null handle
  // that of SHChangeNotification_Lock.
  ULONG next_registration = 1;
  std::uintptr_t next_change = 1;
};

State& TheState() {
  static State* state = new State;  // posted handles may be read while the process exits
  return *state;
}

bool SameId(const SHITEMID& a, const SHITEMID& b) {
  return a.cb == b.cb && std::memcmp(&a, &b, a.cb) == 0;
}

// Whether `item` is the watched item, directly inside it, or (recursive) anywhere below it.
bool Covers(const WatchedItem& watched, PCIDLIST_ABSOLUTE item) {
  if (item == nullptr) return false;
  PCUIDLIST_RELATIVE folder = watched.pidl.get();
  // Strips the watched list's ids from the front of item. With A/B watched, A/B/C leaves one id
  // and is covered; A/B/C/D leaves two and needs recursive; A runs out early and is not covered.
  // The empty desktop list strips nothing.
  while (!ILIsEmpty(folder)) {
    if (ILIsEmpty(item) || !SameId(folder->mkid, item->mkid)) return false;
    folder = ILNext(folder);
    item = ILNext(item);
  }
  return watched.recursive || ILIsEmpty(item) || ILIsEmpty(ILNext(item));
}

bool Wants(const Registration& registration, LONG event, PCIDLIST_ABSOLUTE item1,
           PCIDLIST_ABSOLUTE item2) {
  // SHCNE_INTERRUPT marks the source and is not an event of its own, so it is masked out of the
  // event test below.
  int source = (event & SHCNE_INTERRUPT) != 0 ? SHCNRF_InterruptLevel : SHCNRF_ShellLevel;
  if ((registration.sources & source) == 0) return false;
  if ((registration.events & event & ~SHCNE_INTERRUPT) == 0) return false;
  for (const WatchedItem& watched : registration.items) {
    if (Covers(watched, item1) || Covers(watched, item2)) return true;
  }
  return false;
}

// Closes every handle of a registration that is not locked; a locked one closes at its unlock.
void CloseChangesOf(State& state, ULONG registration) {
  std::erase_if(state.changes, [registration](auto& entry) {
    Change& change = *entry.second;
    if (change.registration != registration) return false;
    change.orphaned = true;
    return change.locks == 0;
  });
}

std::unique_ptr<ITEMIDLIST> CopyOf(PCIDLIST_ABSOLUTE pidl) {
  return std::unique_ptr<ITEMIDLIST>(pidl != nullptr ? ILClone(pidl) : nullptr);
}

// Posts the event to every registration of this process that wants it.
void DeliverHere(LONG event, PCIDLIST_ABSOLUTE item1, PCIDLIST_ABSOLUTE item2) {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  auto process = static_cast<LPARAM>(GetCurrentProcessId());
  for (auto it = state.registrations.begin(); it != state.registrations.end();) {
    const Registration& registration = it->second;
    if (!Wants(registration, event, item1, item2)) {
      ++it;
      continue;
    }
    auto change = std::make_unique<Change>();
    change->registration = it->first;
    change->event = event;
    change->lists[0] = CopyOf(item1);
    change->lists[1] = CopyOf(item2);
    change->pointers[0] = change->lists[0].get();
    change->pointers[1] = change->lists[1].get();
    std::uintptr_t handle = state.next_change++;
    state.changes.emplace(handle, std::move(change));
    // wParam is the handle and lParam the process id, the two values SHChangeNotification_Lock
    // asks for.
    if (PostMessageW(registration.hwnd, registration.message, handle, process)) {
      ++it;
      continue;
    }
    // The window is gone without deregistering: so is its registration.
    CloseChangesOf(state, it->first);
    it = state.registrations.erase(it);
  }
}

}  // namespace

void SHChangeNotify(LONG wEventId, UINT uFlags, LPCVOID dwItem1, LPCVOID dwItem2) {
  if ((uFlags & SHCNF_TYPE) != SHCNF_IDLIST) return;
  auto item1 = static_cast<PCIDLIST_ABSOLUTE>(dwItem1);
  auto item2 = static_cast<PCIDLIST_ABSOLUTE>(dwItem2);
  // Has released the state mutex when it returns, so the listening thread can still deliver while
  // a flush waits below; two processes that flush to each other do not block on it.
  DeliverHere(wEventId, item1, item2);
  // The flush flags are compared under the wider mask, so a no-wait flush does not wait.
  platform::AnnounceToOtherProcesses(wEventId, item1, item2,
                                     (uFlags & SHCNF_FLUSHNOWAIT) == SHCNF_FLUSH);
}

ULONG SHChangeNotifyRegister(HWND hwnd, int fSources, LONG fEvents, UINT wMsg, int cEntries,
                             const SHChangeNotifyEntry* pshcne) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // SHCNRF_NewDelivery is required because events are delivered only by handle and process id.
  if (cEntries <= 0 || pshcne == nullptr || (fEvents & ~SHCNE_INTERRUPT) == 0 ||
      (fSources & (SHCNRF_InterruptLevel | SHCNRF_ShellLevel)) == 0 ||
      (fSources & SHCNRF_NewDelivery) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Registration registration{hwnd, fSources, fEvents, wMsg, {}};
  // A lone zero size is a terminator by itself: the empty ID list, the desktop.
  static const USHORT kDesktop = 0;
  for (int i = 0; i < cEntries; ++i) {
    PCIDLIST_ABSOLUTE pidl = pshcne[i].pidl != nullptr
                                 ? pshcne[i].pidl
                                 : reinterpret_cast<PCIDLIST_ABSOLUTE>(&kDesktop);
    registration.items.push_back({CopyOf(pidl), pshcne[i].fRecursive != FALSE});
    if (registration.items.back().pidl == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
  }
  platform::ListenForOtherProcesses(DeliverHere);
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  ULONG id = state.next_registration++;
  state.registrations.emplace(id, std::move(registration));
  return id;
}

BOOL SHChangeNotifyDeregister(ULONG ulID) {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  if (state.registrations.erase(ulID) == 0) return FALSE;
  CloseChangesOf(state, ulID);
  return TRUE;
}

HANDLE SHChangeNotification_Lock(HANDLE hChange, DWORD dwProcId, PIDLIST_ABSOLUTE** pppidl,
                                 LONG* plEvent) {
  if (pppidl != nullptr) *pppidl = nullptr;
  if (plEvent != nullptr) *plEvent = 0;
  // Handles count from 1 in each process, so another process's value could name an unrelated
  // change here.
  if (dwProcId != GetCurrentProcessId()) return nullptr;
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  auto it = state.changes.find(reinterpret_cast<std::uintptr_t>(hChange));
  if (it == state.changes.end() || it->second->orphaned) return nullptr;
  Change& change = *it->second;
  ++change.locks;
  if (pppidl != nullptr) *pppidl = change.pointers;
  if (plEvent != nullptr) *plEvent = change.event;
  return hChange;
}

BOOL SHChangeNotification_Unlock(HANDLE hLock) {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  auto it = state.changes.find(reinterpret_cast<std::uintptr_t>(hLock));
  if (it == state.changes.end() || it->second->locks == 0) return FALSE;
  if (--it->second->locks == 0) state.changes.erase(it);
  return TRUE;
}
