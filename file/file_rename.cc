// In-place renaming, for files and folders alike.
#include <new>

#include "file/file.h"
#include "folder/folder.h"
#include "folder/new_items.h"
#include "platform/shell_types.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

namespace {

// Whether the service's answer describes the item that was renamed: its ids and its kind
// stay. Another item's record would make this item stand for that one from now on.
bool IsSameItem(const ITEMDATA& before, const ITEMDATA& after) {
  return after.Id == before.Id && after.TarnId == before.TarnId &&
         (after.Attributes & SFGAO_FOLDER) == (before.Attributes & SFGAO_FOLDER);
}

}  // namespace

BOOL COrvikTarnEZMFCFile::ChangeName(CNSEItem& item, ITEMDATA& item_data, CString& path_cache,
                                     CChangeNameEventArgs& args) {
  try {
    const Server::OwnedIDList list = item.GetAbsoluteIDList();
    GUID data_source;
    if (!list || FAILED(COrvikTarnEZMFCFolder::GetDataSourceId(item, data_source))) return FALSE;
    std::unique_ptr<ITEMDATA> changed;
    if (Server::OnChangeName(data_source, list, args.Owner, args.NewName.GetString(), changed)
            .Failed() ||
        !changed || !IsSameItem(item_data, *changed)) {
      return FALSE;
    }
    item_data = *changed;
    // The old name's path leads to a folder that no longer exists.
    path_cache.Empty();
    if (const std::unique_ptr<COrvikTarnEZMFCFolder> parent =
            COrvikTarnEZMFCFolder::GetParentFolder(item)) {
      GUID parent_id;
      parent->GetCLSID(&parent_id);
      const Server::OwnedIDList parent_list = parent->GetAbsoluteIDList();
      (void)ReportNewItems(parent_id, parent_list.get(), {&item});
    }
    return TRUE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

BOOL COrvikTarnEZMFCFile::OnChangeName(CChangeNameEventArgs& args) {
  return ChangeName(*this, item_data_, path_cache_, args);
}

}  // namespace RuvuvOdorazazavOD
