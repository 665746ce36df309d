// COrvikTarnEZMFCFile: every non-folder item of the namespace, a document of the data source
// with a local copy in the workspace.
#pragma once

#include <memory>

#include "framework/nse_folder.h"
#include "framework/nse_item.h"
#include "items/item_data.h"
#include "platform/export.h"

namespace RuvuvOdorazazavOD {

class TARN_EXPORT COrvikTarnEZMFCFile : public CNSEItem {
  DECLARE_DYNCREATE(COrvikTarnEZMFCFile)

 public:
  // A placeholder named "<COrvikTarnEZMFCFile>", not deleted, no attributes, no override.
  COrvikTarnEZMFCFile();
  // A copy of `item`; the host test decides whether the file is a file-system item.
  explicit COrvikTarnEZMFCFile(const ITEMDATA& item);
  // A copy of `item`; `file_system` decides whether the file is a file-system item.
  COrvikTarnEZMFCFile(const ITEMDATA& item, bool file_system);

  const ITEMDATA& GetItemData() const { return item_data_; }

  // The path routine of files and folders. With `folder` one of the namespace's folders:
  // the workspace location, then "\" and the names from below the root down to `folder`
  // (none for the root), then "\" and `child` unless it is empty; empty when the service
  // gives no workspace location. With no folder: the item's own workspace location (a file
  // has none). With another kind of folder: empty.
  //
  // Names come from the service and from item IDs, which the shell stores: every name on the
  // way and `child` must be IsPlainPathSegment, or the path could leave the workspace; the
  // answer is then empty.
  static void GetPath(const CNSEItem& item, CNSEFolder* folder, const CString& child,
                      CString& path);
  // The same with `folder` as both item and folder.
  static void GetPath(CNSEFolder& folder, const CString& child, CString& path);
  // Whether `name` stays one segment below its directory whatever the path functions or the
  // file system make of it: not made of dots and spaces only (".", "..", or a form the file
  // system trims to them), no "\", "/" or ":" (drives, streams), no control characters.
  static bool IsPlainPathSegment(const std::u16string& name);

  // The service's tool tip for `item` when it has a data-source id, an ID list and a non-empty
  // tip; else `tip` is left as it was. Shared with the folder.
  static void GetInfoTip(CNSEItem& item, CString& tip);
  // The attributes of an item holding `item`: its Attributes & 0x37 (the capability bits the
  // service decides) and `kind_attributes`, SFGAO_FILESYSTEM when it is a file-system item
  // (`*file_system_override`, or without one whether the host is an application's file
  // dialog), and SFGAO_NONENUMERATED when deleted. Shared with the folder.
  static NSEItemAttributes GetAttributes(const ITEMDATA& item, SFGAOF kind_attributes,
                                         const bool* file_system_override);

  // In-place renaming of `item`, whose record is `item_data` and remembered path
  // `path_cache`: the service renames it (OnChangeName with the item's absolute ID list) and
  // answers the item as it now is, which replaces the record; the remembered path is
  // forgotten, so that the next one is built from the new name, and the service is told the
  // item's ID list (OnNewItemPidls, whose result is not used). FALSE, the item unchanged, when
  // the item has no ID list or data-source id, the call fails, the service answers no item, or
  // its answer is another item (other ids, or a folder for a file or the reverse). Shared
  // with the folder.
  TARN_HIDDEN static BOOL ChangeName(CNSEItem& item, ITEMDATA& item_data, CString& path_cache,
                                     CChangeNameEventArgs& args);
  // The descriptor the service gives for `item` (name, attributes, times, size and the FD_
  // flags that say which are valid) into *descriptor; FALSE for null or when the call fails.
  // Shared with the folder.
  static BOOL GetFileDescriptor(CNSEItem& item, FILEDESCRIPTORW* descriptor);

  // Item operations.
  void Serialize(CArchive& ar) override;  // the item payload with the file kind
  // Attributes & 0x37, SFGAO_FILESYSTEM when it is a file-system item, SFGAO_NONENUMERATED
  // when deleted. `requested` is not consulted.
  NSEItemAttributes GetAttributes(NSEItemAttributes requested) override;
  void GetDisplayName(CString& name) override;  // Name
  // The full path for parsing out of folder; else GetDisplayName.
  void GetDisplayNameEx(CString& name, DisplayNameFlags flags) override;
  // Not deleted, not a folder, and carries a Name, an Id and a TarnId.
  BOOL IsValid() override;
  void GetInfoTip(CString& tip) override;
  BOOL OnChangeName(CChangeNameEventArgs& args) override;  // ChangeName
  // Thumbnails and icons (thumbnails/thumbnails.h): kCache; the service's thumbnail; the
  // date-modified column's time; the record's icon or the shell's for the name's extension.
  CachingPolicy GetThumbnailCachingPolicy() override;
  HBITMAP GetThumbnail(CGetThumbnailEventArgs& args) override;
  CTime GetThumbnailDateTimeStamp() override;
  void GetIconFileAndIndex(CGetIconFileAndIndexEventArgs& args) override;
  void GetIcons(CGetIconsEventArgs& args) override;
  // The parent folder's answers (COrvikTarnEZMFCFolder's column operations); none without one.
  BOOL GetColumnValueEx(VARIANT* value, CShellColumn& column) override;
  int CompareTo(CNSEItem* other, CShellColumn& column) override;
  int GetTileViewColumnIndices(UINT* indices) override;
  int GetPreviewDetailsColumnIndices(UINT* indices) override;
  int GetContentViewColumnIndices(UINT* indices) override;
  BOOL GetFileDescriptor(FILEDESCRIPTORW* descriptor) override;
  // The file's content at its path, made readable there by the service and opened for reading
  // only; null when the service or the file fails.
  IStream* GetStream() override;

  // A new file from the record part of a payload whose header has been read, with one
  // reference for the caller. May raise the archive's exceptions.
  static COrvikTarnEZMFCFile* Deserialize(CArchive& ar);

 protected:
  ~COrvikTarnEZMFCFile() override;

 private:
  // The path below the parent folder, rebuilt from the names and a fresh workspace location
  // until it is known, then cached; empty when it cannot be determined.
  TARN_HIDDEN void GetPath(CString& path) const;

  BYTE item_kind_;
  ITEMDATA item_data_;
  mutable CString path_cache_;                  // empty until known
  std::unique_ptr<bool> file_system_override_;  // null: the host test decides
};

}  // namespace RuvuvOdorazazavOD

template <>
struct std::default_delete<RuvuvOdorazazavOD::COrvikTarnEZMFCFile>
    : ReleaseReference<RuvuvOdorazazavOD::COrvikTarnEZMFCFile> {};
