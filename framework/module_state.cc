#include "framework/module_state.h"

namespace {

std::atomic<long> live_objects_and_locks{0};

}  // namespace

void AfxOleLockApp() {
  ++live_objects_and_locks;
}

void AfxOleUnlockApp() {
  --live_objects_and_locks;
}

BOOL AfxOleCanExitApp() {
  return live_objects_and_locks.load() == 0;
}
