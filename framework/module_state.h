// The module's lifetime: how many of its COM objects are alive and how many server locks are
// held. DllCanUnloadNow answers from this count; every COM object the framework hands out
// counts itself for as long as it lives.
#pragma once

#include <atomic>

#include "platform/types.h"

// One more live object or lock; AfxOleUnlockApp drops one. Thread-safe.
void AfxOleLockApp();
void AfxOleUnlockApp();
// TRUE when no object of the module is alive and no lock is held.
BOOL AfxOleCanExitApp();

// The base of the framework's COM objects: a reference count that starts at 1 (the creator's
// reference) and deletes the object when it reaches 0, and a module lock held from
// construction to destruction. Counting is atomic.
class CModuleComObject {
 public:
  CModuleComObject(const CModuleComObject&) = delete;
  CModuleComObject& operator=(const CModuleComObject&) = delete;

 protected:
  CModuleComObject() { AfxOleLockApp(); }
  virtual ~CModuleComObject() { AfxOleUnlockApp(); }

  // Both answer the count after the change; the last release deletes the object.
  ULONG AddReference() { return ++references_; }
  ULONG ReleaseReference() {
    const ULONG remaining = --references_;
    if (remaining == 0) delete this;
    return remaining;
  }

 private:
  std::atomic<ULONG> references_{1};
};
