// COrvikTarnEZMFCFolder: the system's folder, the namespace root and every folder below it.
#pragma once

#include <memory>

#include "framework/nse_folder.h"
#include "items/item_data.h"
#include "platform/guid.h"

namespace RuvuvOdorazazavOD {

class COrvikTarnEZMFCFolder : public CNSEFolder {
  DECLARE_DYNCREATE(COrvikTarnEZMFCFolder)

 public:
  // The root: a copy of RootItemData(), no file-system override. While the service has not
  // given the localized strings, asks it for them (failures are ignored).
  COrvikTarnEZMFCFolder();
  // A copy of `item`; the host test decides whether the folder is a file-system folder.
  explicit COrvikTarnEZMFCFolder(const ITEMDATA& item);
  // A copy of `item`; `file_system` decides whether the folder is a file-system folder.
  COrvikTarnEZMFCFolder(const ITEMDATA& item, bool file_system);

  // The namespace GUID: the class id of the root and the data-source id of every service
  // call. Set during static initialisation from GetNamespaceGUID(); replaced by SetCLSID.
  static GUID guid;
  // The GUID this module's file name spells (its name less the extension, in braces);
  // GUID_NULL when the name cannot be read or does not parse.
  static GUID GetNamespaceGUID();
  static GUID GetClassID() { return guid; }
  static void SetCLSID(const GUID& clsid) { guid = clsid; }

  // The root's record. Its Name, "<COrvikTarnEZMFCFolder>", also marks an item as the root.
  static const ITEMDATA& RootItemData();

  // The service's texts: 0 is the name column's title, 1 the empty view's text. Empty until
  // the service has given them. Thread-safe.
  static CString GetLocalizedString(int string_id);

  const ITEMDATA& GetItemData() const { return item_data_; }

  // Writes the item payload (items/item_payload.h) with the folder kind.
  void Serialize(CArchive& ar) override;
  void GetCLSID(GUID* clsid) override;       // guid
  HRESULT GetClassID(GUID* clsid) override;  // guid; E_POINTER for null
  // A new folder or file from a payload of this extension; null for a foreign format GUID,
  // another version or another kind. May raise the archive's exceptions.
  CNSEItem* DeserializeChild(CArchive& ar) override;
  // A new folder from the record part of a payload whose header has been read, with one
  // reference for the caller. May raise the archive's exceptions.
  static COrvikTarnEZMFCFolder* Deserialize(CArchive& ar);

 protected:
  ~COrvikTarnEZMFCFolder() override;

 private:
  BYTE item_kind_;
  ITEMDATA item_data_;
  std::unique_ptr<bool> file_system_override_;  // null: the host test decides
};

namespace testing {

// Forgets the localized strings, so a test can watch them being asked for.
void ResetLocalizedStrings();

}  // namespace testing
}  // namespace RuvuvOdorazazavOD

template <>
struct std::default_delete<RuvuvOdorazazavOD::COrvikTarnEZMFCFolder>
    : ReleaseReference<RuvuvOdorazazavOD::COrvikTarnEZMFCFolder> {};
