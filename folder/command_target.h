// What every menu and command call of a folder carries to the service: the folder's
// data-source id, its absolute ID list and the own IDs of the chosen items.
#pragma once

#include "framework/ptr_list.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

class COrvikTarnEZMFCFolder;

struct CommandTarget {
  GUID data_source = GUID_NULL;
  Server::OwnedIDList folder;
  Server::OwnedIDLists children;  // in the order of the items
};

// The target for `items` (CNSEItem pointers) of `folder`. Items that are neither one of the
// namespace's files nor one of its folders are left out. E_INVALIDARG when the folder has no
// ID list; E_POINTER without a data-source id; E_OUTOFMEMORY when an item's ID cannot be made.
// May raise std::bad_alloc.
HRESULT MakeCommandTarget(COrvikTarnEZMFCFolder& folder, const CPtrList& items,
                          CommandTarget& target);

}  // namespace RuvuvOdorazazavOD
