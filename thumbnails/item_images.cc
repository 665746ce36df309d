// The thumbnail and icon operations of the file and the folder, both answered by the shared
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
  // The routine sees only a CNSEItem and finds the class again through ItemDataOf, so an item that
  // ItemDataOf does not know is stamped with the current time.
  return Thumbnails::GetThumbnailDateTimeStamp(*this);
}

void COrvikTarnEZMFCFile::GetIconFileAndIndex(CGetIconFileAndIndexEventArgs& args) {
  Thumbnails::GetIconFileAndIndex(*this, args);
}

void COrvikTarnEZMFCFile::GetIcons(CGetIconsEventArgs& args) {
  Thumbnails::GetIcons(*this, args);
}

CachingPolicy COrvikTarnEZMFCFolder::GetThumbnailCachingPolicy() {
  return CachingPolicy::kCache;
}

HBITMAP COrvikTarnEZMFCFolder::GetThumbnail(CGetThumbnailEventArgs& args) {
  // The root is turned away before the shared routine runs, so neither its data source nor the
  // service is asked about it.
  if (IsRootItemData(item_data_)) return nullptr;
  return Thumbnails::GetThumbnail(*this, args);
}

CTime COrvikTarnEZMFCFolder::GetThumbnailDateTimeStamp() {
  // The root is not turned away here as it is in GetThumbnail; without a usable modified date it
  // gets the current time.
  return Thumbnails::GetThumbnailDateTimeStamp(*this);
}

void COrvikTarnEZMFCFolder::GetIconFileAndIndex(CGetIconFileAndIndexEventArgs& args) {
  Thumbnails::GetIconFileAndIndex(*this, args);
}

void COrvikTarnEZMFCFolder::GetIcons(CGetIconsEventArgs& args) {
  Thumbnails::GetIcons(*this, args);
}

}  // namespace RuvuvOdorazazavOD
