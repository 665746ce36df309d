// The thumbnail operations of the file and the folder, both answered by the shared
// routines of thumbnails.h.
#include "file/file.h"
#include "folder/folder.h"
#include "thumbnails/thumbnails.h"

namespace RuvuvOdorazazavOD {

CachingPolicy COrvikTarnEZMFCFile::GetThumbnailCachingPolicy() {
  return CachingPolicy::kCache;
}

HBITMAP COrvikTarnEZMFCFile::GetThumbnail(CGetThumbnailEventArgs& args) {
  return Thumbnails::GetThumbnail(*this, args);
}

CTime COrvikTarnEZMFCFile::GetThumbnailDateTimeStamp() {
  return Thumbnails::GetThumbnailDateTimeStamp(*this);
}

CachingPolicy COrvikTarnEZMFCFolder::GetThumbnailCachingPolicy() {
  return CachingPolicy::kCache;
}

HBITMAP COrvikTarnEZMFCFolder::GetThumbnail(CGetThumbnailEventArgs& args) {
  if (IsRootItemData(item_data_)) return nullptr;
  return Thumbnails::GetThumbnail(*this, args);
}

CTime COrvikTarnEZMFCFolder::GetThumbnailDateTimeStamp() {
  return Thumbnails::GetThumbnailDateTimeStamp(*this);
}

}  // namespace RuvuvOdorazazavOD
