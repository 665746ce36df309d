/*
 * Opens a module's file with dlopen, looks up its class-object entry point and keeps both in one
 * object, through which further exports are found by name.
 */
#include "emulator/module_loader.h"

#include <dlfcn.h>

#include "platform/errors.h"
#include "platform/text.h"

namespace emulator {

Failure LoadedModule::Load(const NamespaceModule& module, std::unique_ptr<LoadedModule>& loaded) {
  loaded.reset();
  // RTLD_NODELETE: the module is never unloaded, whatever else closes it.
  void* handle = dlopen(module.posix_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    // dlerror tells of the latest failure and forgets it once read, so it is called once, before
    // any other dl call.
    const char* reason = dlerror();
    return Failure(HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT),
                   u"module " + module.windows_path + u" could not be loaded (" +
                       platform::Utf8ToUtf16(reason != nullptr ? reason : "no reason given") +
                       u")");
  }
  auto get_class_object =
      reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
  if (get_class_object == nullptr)
    return Failure(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND),
                   u"module " + module.windows_path + u" exports no DllGetClassObject");
  // std::make_unique could not reach the private constructor, hence the plain new.
  loaded.reset(new LoadedModule(handle, get_class_object));
  return {};
}

void* LoadedModule::Export(const char* name) const {
  return dlsym(handle_, name);
}

}  // namespace emulator
