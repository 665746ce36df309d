#include "columns/value_cache.h"

namespace RuvuvOdorazazavOD::Server::Cache {

// Placeholder until the value cache is built: there are no values to clear.
bool ClearFolderValues(const GUID&, PCUIDLIST_ABSOLUTE) {
  return true;
}

// Placeholder until the value cache is built: nothing is stored.
bool StoreValueIfAbsent(const GUID&, PCUIDLIST_ABSOLUTE, PCUITEMID_CHILD, const VARIANT&,
                        const std::u16string*) {
  return false;
}

// Placeholder until the value cache is built: no view has told it its columns yet.
InvokeResult PrefetchColumnValues(const GUID&, PCUIDLIST_ABSOLUTE,
                                  const std::vector<PCUITEMID_CHILD>&) {
  return S_OK;
}

}  // namespace RuvuvOdorazazavOD::Server::Cache
