// The record behind an item of the namespace's two classes, which the icon and thumbnail
// operations read.
#pragma once

#include "file/file.h"
#include "folder/folder.h"

namespace RuvuvOdorazazavOD::Thumbnails {

// The record of a COrvikTarnEZMFCFile or COrvikTarnEZMFCFolder, which lives as long as the
// item; null for an item of neither class.
inline const ITEMDATA* ItemDataOf(const CNSEItem& item) {
  if (const auto* file = dynamic_cast<const COrvikTarnEZMFCFile*>(&item)) {
    return &file->GetItemData();
  }
  if (const auto* folder = dynamic_cast<const COrvikTarnEZMFCFolder*>(&item)) {
    return &folder->GetItemData();
  }
  return nullptr;
}

}  // namespace RuvuvOdorazazavOD::Thumbnails
