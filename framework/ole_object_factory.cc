#include "framework/ole_object_factory.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/hresult_guard.h"
#include "framework/module_state.h"
#include "framework/nse_folder.h"
#include "framework/shell_folder_object.h"

namespace {

struct FactoryTable {
  std::mutex mutex;
  std::vector<COleObjectFactory*> factories;
};

// Built by the first factory, so it outlives every factory of the module.
FactoryTable& Table() {
  static FactoryTable table;
  return table;
}

std::vector<COleObjectFactory*> AllFactories() {
  FactoryTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.factories;
}

}  // namespace

COleObjectFactory::COleObjectFactory(REFCLSID clsid, const CRuntimeClass* runtime_class,
                                     LPCWSTR prog_id)
    : clsid_(clsid), runtime_class_(runtime_class), prog_id_(prog_id) {
  FactoryTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.factories.push_back(this);
}

COleObjectFactory::~COleObjectFactory() {
  FactoryTable& table = Table();
  std::lock_guard lock(table.mutex);
  std::erase(table.factories, this);
}

HRESULT COleObjectFactory::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  *ppvObject = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG COleObjectFactory::AddRef() {
  AfxOleLockApp();
  return ++references_;
}

ULONG COleObjectFactory::Release() {
  // The module's own reference is never released: the factory is a static object.
  if (references_ == 1) return 1;
  AfxOleUnlockApp();
  return --references_;
}

HRESULT COleObjectFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  if (runtime_class_ == nullptr || !runtime_class_->IsDerivedFrom(RUNTIME_CLASS(CNSEFolder))) {
    return E_UNEXPECTED;
  }
  return GuardedCall([&] {
    // The creator's reference, dropped once the shell folder holds its own.
    std::unique_ptr<CNSEFolder> folder(static_cast<CNSEFolder*>(runtime_class_->CreateObject()));
    if (!folder) return E_OUTOFMEMORY;
    return CreateShellFolderObject(folder.get(), riid, ppvObject);
  });
}

HRESULT COleObjectFactory::LockServer(BOOL fLock) {
  if (fLock) {
    AfxOleLockApp();
  } else {
    AfxOleUnlockApp();
  }
  return S_OK;
}

BOOL COleObjectFactory::RegisterAll() {
  for (COleObjectFactory* factory : AllFactories()) factory->registered_ = true;
  return TRUE;
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL bRegister) {
  BOOL all = TRUE;
  for (COleObjectFactory* factory : AllFactories()) {
    if (!factory->UpdateRegistry(bRegister)) all = FALSE;
  }
  return all;
}

HRESULT COleObjectFactory::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (COleObjectFactory* factory : AllFactories()) {
    if (factory->registered_ && factory->clsid_ == clsid) return factory->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}
