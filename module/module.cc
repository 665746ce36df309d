// The module's exports. The classes it serves are in the factory table of COleObjectFactory:
// the namespace root's factory (folder_factory.h), entered at static initialisation.
#include "module/exports.h"

#include "columns/entry_lifetime.h"
#include "framework/hresult_guard.h"
#include "framework/module_state.h"
#include "framework/ole_object_factory.h"
#include "framework/win_app.h"
#include "platform/parse_display_name.h"

// The load of the module: static initialisation builds the application object and the root's
// factory; the first DllGetClassObject starts the application (AfxStartModule), standing in
// for the loader's notice that the module was attached. Unloading destroys the static objects
// in reverse order and writes nothing.
//
// The service client belongs to that static initialisation too: service_client.cc installs a
// new WcfServer as ServerInstance (WcfServer::Initialize()).

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  return GuardedCall([&] {
    if (!AfxStartModule()) return E_UNEXPECTED;
    return COleObjectFactory::GetClassObject(rclsid, riid, ppv);
  });
}

HRESULT DllCanUnloadNow() {
  return AfxOleCanExitApp() ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer() {
  return GuardedCall(
      [] { return COleObjectFactory::UpdateRegistryAll(TRUE) ? S_OK : SELFREG_E_CLASS; });
}

HRESULT DllUnregisterServer() {
  return GuardedCall(
      [] { return COleObjectFactory::UpdateRegistryAll(FALSE) ? S_OK : SELFREG_E_CLASS; });
}

HRESULT ParseDisplayName(PCWSTR pszName, IBindCtx* pbc, PIDLIST_ABSOLUTE* ppidl, SFGAOF sfgaoIn,
                         SFGAOF* psfgaoOut) {
  return GuardedCall([&] { return SHParseDisplayName(pszName, pbc, ppidl, sfgaoIn, psfgaoOut); });
}

void SetGetDetailsExMapEntryLifetime(double seconds) {
  RuvuvOdorazazavOD::Server::Cache::SetEntryLifetime(seconds);
}

double GetGetDetailsExMapEntryLifetime() {
  return RuvuvOdorazazavOD::Server::Cache::EntryLifetime();
}
