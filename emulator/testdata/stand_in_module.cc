// A module for the loader's tests: it serves no class, and tells which host executable it
// sees, which must be the one the host announced (the platform is one per process).
#include <string>

#include "platform/errors.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/module.h"

extern "C" TARN_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID, void** object) {
  if (object != nullptr) *object = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Writes the host executable's path as this module sees it; answers its length.
extern "C" TARN_EXPORT DWORD StandInHostPath(LPWSTR path, DWORD size) {
  return GetModuleFileNameW(nullptr, path, size);
}
