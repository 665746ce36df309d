// COrvikTarnEZMFCFile: every non-folder item of the namespace, a document of the data source.
#pragma once

#include <memory>

#include "framework/nse_item.h"
#include "items/item_data.h"

namespace RuvuvOdorazazavOD {

class COrvikTarnEZMFCFile : public CNSEItem {
  DECLARE_DYNCREATE(COrvikTarnEZMFCFile)

 public:
  // A placeholder named "<COrvikTarnEZMFCFile>", not deleted, no attributes, no override.
  COrvikTarnEZMFCFile();
  // A copy of `item`; the host test decides whether the file is a file-system item.
  explicit COrvikTarnEZMFCFile(const ITEMDATA& item);
  // A copy of `item`; `file_system` decides whether the file is a file-system item.
  COrvikTarnEZMFCFile(const ITEMDATA& item, bool file_system);

  const ITEMDATA& GetItemData() const { return item_data_; }

  // Writes the item payload (items/item_payload.h) with the file kind.
  void Serialize(CArchive& ar) override;
  // A new file from the record part of a payload whose header has been read, with one
  // reference for the caller. May raise the archive's exceptions.
  static COrvikTarnEZMFCFile* Deserialize(CArchive& ar);

 protected:
  ~COrvikTarnEZMFCFile() override;

 private:
  BYTE item_kind_;
  ITEMDATA item_data_;
  std::unique_ptr<bool> file_system_override_;  // null: the host test decides
};

}  // namespace RuvuvOdorazazavOD

template <>
struct std::default_delete<RuvuvOdorazazavOD::COrvikTarnEZMFCFile>
    : ReleaseReference<RuvuvOdorazazavOD::COrvikTarnEZMFCFile> {};
