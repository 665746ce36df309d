// COrvikTarnEZMFCFolderFactory: the class factory of the namespace root, a
// COrvikTarnEZMFCFolder made by its default constructor.
#pragma once

#include "framework/ole_object_factory.h"

namespace RuvuvOdorazazavOD {

class COrvikTarnEZMFCFolderFactory : public COleObjectFactory {
 public:
  // ProgID "OrvikTarnEZMFC.RootFolder".
  explicit COrvikTarnEZMFCFolderFactory(REFCLSID clsid);

  // The component that installs the module writes its registration, so the factory writes
  // and removes nothing: FALSE.
  BOOL UpdateRegistry(BOOL bRegister) override;

  // The module's factory of the root, built at static initialisation with the class id that
  // the module's file name spells (COrvikTarnEZMFCFolder::GetNamespaceGUID).
  static COrvikTarnEZMFCFolderFactory factory;
};

}  // namespace RuvuvOdorazazavOD
