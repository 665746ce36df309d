// The items a folder makes from the service's records, and how it tells the service which
// item IDs the shell now holds (OnNewItemPidls): after an enumeration, a lookup by name, a new
// folder and a rename.
#pragma once

#include <vector>

#include "framework/nse_item.h"
#include "items/item_data.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

// A new folder for a record with SFGAO_FOLDER, else a new file, with one reference for the
// caller; the host test decides whether it is a file-system item, or `file_system` does.
CNSEItem* NewChild(const ITEMDATA& item);
CNSEItem* NewChild(const ITEMDATA& item, bool file_system);

// The child's absolute ID list: the framework's when it places the child below a folder, else
// `folder` followed by the child's own ID. E_OUTOFMEMORY, or E_INVALIDARG without a folder.
HRESULT ChildAbsoluteIDList(CNSEItem& child, PCIDLIST_ABSOLUTE folder, Server::OwnedIDList& list);

// Sends the children's absolute ID lists with OnNewItemPidls, in as few requests as the
// service's message limit allows (request_batches.h); a list that cannot be built sends nothing
// and is the answer, and the first request that fails ends the report with its result.
InvokeResult ReportNewItems(const GUID& data_source, PCIDLIST_ABSOLUTE folder,
                            const std::vector<CNSEItem*>& children);

}  // namespace RuvuvOdorazazavOD
