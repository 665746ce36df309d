/*
 * Holds what a session can do without knowing its namespace: walking a tree through List, refusing
 * transfers, and gathering a walk into a FolderTree. WalkTree goes depth first and reports to a
 * visitor; ListTree hands it a TreeBuilder, which relies on that order of calls to find the node
 * each listing belongs to.
 */
#include "emulator/namespace_session.h"

#include "platform/errors.h"

namespace emulator {

Failure Interrupted() {
  return Failure(HRESULT_FROM_WIN32(ERROR_CANCELLED), u"interrupted");
}

Failure NamespaceSession::WalkTree(const ItemPath& path, unsigned levels,
                                   const std::atomic<bool>* interrupted, TreeVisitor& visitor) {
  if (interrupted != nullptr && interrupted->load()) return Interrupted();
  Listing listing;
  Failure failure = List(path, listing);
  if (!failure) failure = visitor.Listed(path, listing);
  for (size_t i = 0; !failure && i < listing.items.size(); ++i) {
    // With levels at 2 the subfolders are opened and walked with 1, where nothing further opens. A
    // value of 0 acts like 1.
    const bool opened = levels > 1 && listing.items[i].folder;
    visitor.Item(path, listing, i, opened);
    if (!opened) continue;
    ItemPath child = path;
    child.push_back(listing.items[i].name);
    failure = WalkTree(child, levels - 1, interrupted, visitor);
  }
  return failure;
}

Failure NamespaceSession::DataObjectOf(const std::vector<ItemPath>&, ComPtr<IDataObject>& data) {
  data.Reset();
  return Failure(E_NOTIMPL, u"this session transfers nothing");
}

Failure NamespaceSession::DragInto(const ItemPath&, IDataObject*, DWORD, int, DWORD& effect) {
  effect = DROPEFFECT_NONE;
  return Failure(E_NOTIMPL, u"this session transfers nothing");
}

Failure NamespaceSession::PasteInto(const ItemPath&, IDataObject*, DWORD& effect) {
  effect = DROPEFFECT_NONE;
  return Failure(E_NOTIMPL, u"this session transfers nothing");
}

namespace {

// Builds the tree of what a walk met: each listing into the node of its folder, found from
// the items met on the way down.
class TreeBuilder : public TreeVisitor {
 public:
  TreeBuilder(size_t depth, FolderTree& root) : depth_(depth), root_(root) {}

  Failure Listed(const ItemPath& path, const Listing& listing) override {
    FolderTree* node = &root_;
    // A walk begun at a path of one name has depth_ 1; a folder at a path of three names is then
    // reached through items_[0] and items_[1].
    for (size_t level = 0; level + depth_ < path.size(); ++level)
      node = &node->subtrees[items_[level]];
    node->listing = listing;
    // Makes a node for each item now, since listings of subfolders arrive later and index into it.
    node->subtrees.resize(listing.items.size());
    node->opened = true;
    return {};
  }

  void Item(const ItemPath& path, const Listing&, size_t index, bool) override {
    // Drops what an earlier sibling's subtree left: an item of the first folder cuts the list to 0
    // entries, one a level below to 1, before its own index is added.
    items_.resize(path.size() - depth_);
    items_.push_back(index);
  }

 private:
  size_t depth_;  // of the walk's first folder
  FolderTree& root_;
  std::vector<size_t> items_;  // the item met last at each level below the first folder
};

}  // namespace

Failure ListTree(NamespaceSession& session, const ItemPath& path, unsigned levels,
                 const std::atomic<bool>* interrupted, FolderTree& tree) {
  tree = {};
  TreeBuilder builder(path.size(), tree);
  return session.WalkTree(path, levels, interrupted, builder);
}

}  // namespace emulator
