#include "emulator/namespace_session.h"

#include "platform/errors.h"

namespace emulator {

Failure Interrupted() {
  return Failure(HRESULT_FROM_WIN32(ERROR_CANCELLED), u"interrupted");
}

Failure NamespaceSession::ListTree(const ItemPath& path, unsigned levels,
                                   const std::atomic<bool>* interrupted, FolderTree& tree) {
  tree = {};
  if (interrupted != nullptr && interrupted->load()) return Interrupted();
  Failure failure = List(path, tree.listing);
  if (failure) return failure;
  tree.opened = true;
  tree.subtrees.resize(tree.listing.items.size());
  if (levels <= 1) return failure;
  for (size_t i = 0; i < tree.listing.items.size(); ++i) {
    if (!tree.listing.items[i].folder) continue;
    ItemPath child = path;
    child.push_back(tree.listing.items[i].name);
    failure = ListTree(child, levels - 1, interrupted, tree.subtrees[i]);
    if (failure) return failure;
  }
  return failure;
}

}  // namespace emulator
