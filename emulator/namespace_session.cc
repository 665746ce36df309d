#include "emulator/namespace_session.h"

#include "platform/errors.h"

namespace emulator {

Status Interrupted() {
  return Status(HRESULT_FROM_WIN32(ERROR_CANCELLED), u"interrupted");
}

Status NamespaceSession::ListTree(const ItemPath& path, unsigned levels,
                                  const std::atomic<bool>* interrupted, FolderTree& tree) {
  tree = {};
  if (interrupted != nullptr && interrupted->load()) return Interrupted();
  Status status = List(path, tree.listing);
  if (!status.ok()) return status;
  tree.opened = true;
  tree.subtrees.resize(tree.listing.items.size());
  if (levels <= 1) return status;
  for (size_t i = 0; i < tree.listing.items.size(); ++i) {
    if (!tree.listing.items[i].folder) continue;
    ItemPath child = path;
    child.push_back(tree.listing.items[i].name);
    status = ListTree(child, levels - 1, interrupted, tree.subtrees[i]);
    if (!status.ok()) return status;
  }
  return status;
}

}  // namespace emulator
