// Loading a namespace module into the process, as the shell loads an in-process server.
#pragma once

#include <memory>

#include "emulator/namespace_registration.h"
#include "emulator/namespace_session.h"
#include "platform/errors.h"
#include "platform/guid.h"

namespace emulator {

// The module's class-object entry point.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);

// A loaded module. It stays in the process until the process ends, as the shell keeps the
// namespace modules it loaded: objects of the module may be alive until then.
class LoadedModule {
 public:
  // Loads the file of `module`. Fails with HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT) when the
  // loader refuses the file (the line carries the loader's reason) and with
  // HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) when it exports no DllGetClassObject. `loaded` is
  // reset on entry and set on success.
  static Failure Load(const NamespaceModule& module, std::unique_ptr<LoadedModule>& loaded);

  // The module's export `name`, or null.
  void* Export(const char* name) const;

  DllGetClassObjectFunction get_class_object() const { return get_class_object_; }

 private:
  LoadedModule(void* handle, DllGetClassObjectFunction entry)
      : handle_(handle), get_class_object_(entry) {}

  void* handle_;
  DllGetClassObjectFunction get_class_object_;
};

}  // namespace emulator
