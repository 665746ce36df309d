#include "folder/command_target.h"

#include "file/file.h"
#include "folder/folder.h"

namespace RuvuvOdorazazavOD {

HRESULT MakeCommandTarget(COrvikTarnEZMFCFolder& folder, const CPtrList& items,
                          CommandTarget& target) {
  target.folder = folder.GetAbsoluteIDList();
  if (!target.folder) return E_INVALIDARG;
  const HRESULT hr = COrvikTarnEZMFCFolder::GetDataSourceId(folder, target.data_source);
  if (FAILED(hr)) return hr;
  for (void* entry : items) {
    auto* item = static_cast<CNSEItem*>(entry);
    if (dynamic_cast<COrvikTarnEZMFCFile*>(item) == nullptr &&
        dynamic_cast<COrvikTarnEZMFCFolder*>(item) == nullptr) {
      continue;
    }
    Server::OwnedIDList id = item->GetItemID();
    if (!id) return E_OUTOFMEMORY;
    target.children.push_back(std::move(id));
  }
  return S_OK;
}

}  // namespace RuvuvOdorazazavOD
