// COleObjectFactory: the class factory of one creatable namespace folder class, and the
// module's table of factories that its COM entry points consult.
//
// Each factory is a static object of the module. Constructing it enters it in the table;
// it answers class-object requests (GetClassObject) once RegisterAll has run, which the
// application object's InitInstance does. A factory lives as long as the module: the
// references it hands out keep the module loaded (module_state.h) instead of keeping it.
#pragma once

#include <atomic>

#include "framework/cstring.h"
#include "framework/runtime_class.h"
#include "platform/com.h"
#include "platform/guid.h"

class COleObjectFactory : public IClassFactory {
 public:
  // The factory of `clsid`, making objects of `runtime_class`, a dynamically creatable class
  // derived from CNSEFolder, whose ProgID is `prog_id`. Enters the factory in the table.
  COleObjectFactory(REFCLSID clsid, const CRuntimeClass* runtime_class, LPCWSTR prog_id);
  COleObjectFactory(const COleObjectFactory&) = delete;
  COleObjectFactory& operator=(const COleObjectFactory&) = delete;
  // Leaves the table.
  ~COleObjectFactory() override;

  REFCLSID GetClassID() const { return clsid_; }
  const CString& GetProgID() const { return prog_id_; }
  bool IsRegistered() const { return registered_; }

  // Writes (bRegister TRUE) or removes the registry entries of the factory's class; TRUE on
  // success.
  virtual BOOL UpdateRegistry(BOOL bRegister) = 0;

  // IUnknown. References beyond the module's own lock the module.
  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IClassFactory. CreateInstance makes a new object of the class and answers its shell
  // folder (framework/shell_folder_object.h) queried for riid: CLASS_E_NOAGGREGATION for an
  // outer object, E_OUTOFMEMORY, E_NOINTERFACE. LockServer(TRUE) locks the module until a
  // LockServer(FALSE).
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  HRESULT LockServer(BOOL fLock) override;

  // Lets every factory in the table answer class-object requests. TRUE.
  static BOOL RegisterAll();
  // UpdateRegistry of every factory in the table, each called once; TRUE when all answer
  // TRUE.
  static BOOL UpdateRegistryAll(BOOL bRegister);
  // The registered factory of `clsid` queried for riid into *ppv (cleared on entry):
  // CLASS_E_CLASSNOTAVAILABLE when no registered factory has that class id, E_POINTER for a
  // null ppv. Thread-safe.
  static HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

 private:
  const CLSID clsid_;
  const CRuntimeClass* const runtime_class_;
  const CString prog_id_;
  std::atomic<bool> registered_{false};
  std::atomic<ULONG> references_{1};  // the module's own
};
