// The folder's file-system path and the workspace it lies in.
#include "file/file.h"
#include "folder/folder.h"
#include "platform/path.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

void COrvikTarnEZMFCFolder::GetPath(CString& path) const {
  GetPath(path, CString());
}

void COrvikTarnEZMFCFolder::GetPath(CString& path, const CString& child) const {
  // PathCombineW would resolve a ".." child, or let one with a drive stand alone.
  if (!child.IsEmpty() && !COrvikTarnEZMFCFile::IsPlainPathSegment(child.Str())) {
    path.Empty();
    return;
  }
  if (!path_cache_.IsEmpty()) {
    path = child.IsEmpty() ? path_cache_ : PathCombineNSE(path_cache_, child);
    return;
  }
  COrvikTarnEZMFCFile::GetPath(Self(), child, path);
  if (child.IsEmpty()) path_cache_ = path;
}

CString COrvikTarnEZMFCFolder::PathCombineNSE(LPCWSTR dir, LPCWSTR file) {
  WCHAR buffer[MAX_PATH];
  if (!PathCombineW(buffer, dir, file)) return CString();
  return CString(buffer);
}

CString COrvikTarnEZMFCFolder::GetWorkspaceLocation() const {
  GUID data_source;
  if (FAILED(GetDataSourceId(*this, data_source))) return CString();
  const std::unique_ptr<CNSEFolder> root = GetRoot();
  const Server::OwnedIDList root_list =
      root ? root->GetAbsoluteIDList() : Self().GetAbsoluteIDList();
  if (!root_list) return CString();
  std::u16string location;
  if (Server::GetWorkspaceLocation(data_source, root_list, location).Failed()) return CString();
  return CString(std::move(location));
}

}  // namespace RuvuvOdorazazavOD
