#include "folder/new_items.h"

#include <iterator>
#include <span>

#include "file/file.h"
#include "folder/folder.h"
#include "server/request_batches.h"

namespace RuvuvOdorazazavOD {

namespace {

bool HasTwoIDs(PCUIDLIST_RELATIVE list) {
  return !ILIsEmpty(list) && !ILIsEmpty(ILNext(list));
}

}  // namespace

CNSEItem* NewChild(const ITEMDATA& item) {
  if (item.Attributes & SFGAO_FOLDER) return new COrvikTarnEZMFCFolder(item);
  return new COrvikTarnEZMFCFile(item);
}

CNSEItem* NewChild(const ITEMDATA& item, bool file_system) {
  if (item.Attributes & SFGAO_FOLDER) return new COrvikTarnEZMFCFolder(item, file_system);
  return new COrvikTarnEZMFCFile(item, file_system);
}

HRESULT ChildAbsoluteIDList(CNSEItem& child, PCIDLIST_ABSOLUTE folder, Server::OwnedIDList& list) {
  Server::OwnedIDList own = child.GetAbsoluteIDList();
  if (!own) return E_OUTOFMEMORY;
  if (HasTwoIDs(own.get())) {
    list = std::move(own);
    return S_OK;
  }
  if (!folder) return E_INVALIDARG;
  list.reset(ILCombine(folder, own.get()));
  return list ? S_OK : E_OUTOFMEMORY;
}

InvokeResult ReportNewItems(const GUID& data_source, PCIDLIST_ABSOLUTE folder,
                            const std::vector<CNSEItem*>& children) {
  Server::OwnedIDLists lists;
  for (CNSEItem* child : children) {
    Server::OwnedIDList list;
    if (const HRESULT hr = ChildAbsoluteIDList(*child, folder, list); FAILED(hr)) return hr;
    lists.push_back(std::move(list));
  }
  InvokeResult result = S_OK;
  for (const std::span<Server::OwnedIDList> batch : Server::SplitIntoBatches(std::span(lists))) {
    const Server::OwnedIDLists batch_lists(std::make_move_iterator(batch.begin()),
                                           std::make_move_iterator(batch.end()));
    result = Server::OnNewItemPidls(data_source, batch_lists);
    if (result.Failed()) return result;
  }
  return result;
}

}  // namespace RuvuvOdorazazavOD
