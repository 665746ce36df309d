#include "module/folder_factory.h"

#include "folder/folder.h"

namespace RuvuvOdorazazavOD {

COrvikTarnEZMFCFolderFactory COrvikTarnEZMFCFolderFactory::factory(
    COrvikTarnEZMFCFolder::GetNamespaceGUID());

COrvikTarnEZMFCFolderFactory::COrvikTarnEZMFCFolderFactory(REFCLSID clsid)
    : COleObjectFactory(clsid, RUNTIME_CLASS(COrvikTarnEZMFCFolder), u"OrvikTarnEZMFC.RootFolder") {
}

BOOL COrvikTarnEZMFCFolderFactory::UpdateRegistry(BOOL) {
  return FALSE;
}

}  // namespace RuvuvOdorazazavOD
