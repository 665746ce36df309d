// Moving content in and out: the data objects of selected items, their file descriptors and
// contents, drags over and drops on folders, and what happens once items were dropped elsewhere.
//
// A data object of this service carries the items' paths (HDROPData) and, in StringData, which
// items of which folder it stands for:
//   "TarnItems 1\n" <folder id> "\n" (<item id> "\n")*
// A drop that carries it moves or copies those items inside the workspace, keeping their ids on
// a move; a drop of other paths copies them in (see drop_sources.h for whose files may come in).
#pragma once

#include "server/contract/operations.h"
#include "service/operations/call.h"
#include "service/store/status.h"

namespace service {

namespace contract = RuvuvOdorazazavOD::contract;

Result<std::optional<contract::ShellDataObjectWcf>> InitDataObject(
    Call& call, const contract::InitDataObjectRequest& request);

// Name, attributes, time of the last change and, for a file, its size.
Result<std::optional<contract::ShellFileDescriptorWcf>> GetFileDescriptor(
    Call& call, const contract::ItemRequest& request);

// The content of a file is its file in the workspace: checks that it is there and readable.
Result<contract::NoResult> GetStream(Call& call, const contract::GetStreamRequest& request);

// The effect a drop on the folder would have (DROPEFFECT bits, 0 for none): a copy, a move
// with Shift held or when the source allows nothing else, always within what is allowed; none
// for a read-only folder, a folder dropped into itself, or a move into the folder the items
// are in.
Result<UINT> DragEnter(Call& call, const contract::DragRequest& request);
Result<UINT> DragOver(Call& call, const contract::DragRequest& request);
// Carries the drop out with that effect.
Result<contract::NoResult> DragDrop(Call& call, const contract::DragRequest& request);

// After a move out of the folder completed elsewhere (`shouldDeleteSource`), deletes the
// object's items that are still in the folder; anything else leaves the workspace as it is.
Result<contract::NoResult> OnExternalDrop(Call& call,
                                          const contract::OnExternalDropRequest& request);

}  // namespace service
