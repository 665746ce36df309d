// The file-system paths of the namespace's items: the workspace location and the names from
// below the root down to the item.
#include "file/file.h"
#include "folder/folder.h"

namespace RuvuvOdorazazavOD {

bool COrvikTarnEZMFCFile::IsPlainPathSegment(const std::u16string& name) {
  if (name.find_first_not_of(u". ") == std::u16string::npos) return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':') return false;
  }
  return true;
}

void COrvikTarnEZMFCFile::GetPath(const CNSEItem& item, CNSEFolder* folder, const CString& child,
                                  CString& path) {
  path.Empty();
  if (!folder) {
    if (const auto* own = dynamic_cast<const COrvikTarnEZMFCFolder*>(&item)) {
      path = own->GetWorkspaceLocation();
    }
    return;
  }
  const auto* start = dynamic_cast<const COrvikTarnEZMFCFolder*>(folder);
  if (!start) return;
  if (!child.IsEmpty() && !IsPlainPathSegment(child.Str())) return;

  std::u16string relative;
  // Each folder holds its parent, so the chain stays alive while we walk it unreferenced.
  for (const COrvikTarnEZMFCFolder* each = start;
       each && !COrvikTarnEZMFCFolder::IsRootItemData(each->GetItemData());
       each = COrvikTarnEZMFCFolder::GetParentFolder(*each).get()) {
    const std::u16string& name = each->GetItemData().Name;
    if (!IsPlainPathSegment(name)) return;
    relative.insert(0, u"\\" + name);
  }

  // Without the workspace the names alone would make a rooted path outside it.
  const CString workspace = start->GetWorkspaceLocation();
  if (workspace.IsEmpty()) return;
  path = workspace;
  path += CString(relative);
  if (!child.IsEmpty()) {
    path += u'\\';
    path += child;
  }
}

void COrvikTarnEZMFCFile::GetPath(CNSEFolder& folder, const CString& child, CString& path) {
  GetPath(folder, &folder, child, path);
}

void COrvikTarnEZMFCFile::GetPath(CString& path) const {
  if (!path_cache_.IsEmpty()) {
    path = path_cache_;
    return;
  }
  const std::unique_ptr<CNSEFolder> parent = GetParent();
  GetPath(*this, parent.get(), item_data_.Name, path);
  path_cache_ = path;
}

}  // namespace RuvuvOdorazazavOD
