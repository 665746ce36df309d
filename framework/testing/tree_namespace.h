// A small namespace for the framework's tests, built on the item operations alone:
//
//   root
//   +-- docs/        a folder
//   |   +-- b.txt
//   |   +-- old/
//   |       +-- c.txt
//   +-- a.txt
//   +-- empty/       a folder without children
//
// An item's payload is its kind byte ('F' folder, 'f' file) and its path below the root
// ("docs\b.txt"); a folder lists its children from the table above and decodes any payload
// of that form. Every item counts itself in LiveItems(), so tests can see that each reference
// the framework took over was dropped.
#pragma once

#include <functional>
#include <vector>

#include "framework/nse_folder.h"

namespace tree_namespace {

// Items of the tree alive in the process.
int LiveItems();

class TreeFile : public CNSEItem {
 public:
  explicit TreeFile(CString path);

  const CString& Path() const { return path_; }

  void Serialize(CArchive& ar) override;
  void GetDisplayName(CString& name) override;  // the last part of the path
  // "<kind>:<path>:<flags in hex>", so tests see which flags arrived.
  void GetDisplayNameEx(CString& name, DisplayNameFlags flags) override;
  NSEItemAttributes GetAttributes(NSEItemAttributes requested) override;  // CANCOPY | CANRENAME
  BOOL IsValid() override;  // FALSE for a name starting with "stale"
  // "File <path>"; a name starting with "broken" raises a memory exception instead.
  void GetInfoTip(CString& tip) override;
  // Takes the new name in its folder; a name starting with "refused" is refused.
  BOOL OnChangeName(CChangeNameEventArgs& args) override;

 protected:
  ~TreeFile() override;

 private:
  CString path_;
};

class TreeFolder : public CNSEFolder {
  DECLARE_DYNCREATE(TreeFolder)

 public:
  // The root, for an empty path.
  explicit TreeFolder(CString path = {});

  const CString& Path() const { return path_; }

  // Called by GetChildren before it lists the children; may throw or change the arguments.
  static std::function<void(CGetChildrenEventArgs&)>& OnGetChildren();
  // What GetChildren answers after listing the children (TRUE by default).
  static BOOL& ChildrenAnswer();

  void Serialize(CArchive& ar) override;
  void GetDisplayName(CString& name) override;
  void GetDisplayNameEx(CString& name, DisplayNameFlags flags) override;
  NSEItemAttributes GetAttributes(NSEItemAttributes requested) override;  // FOLDER | CANCOPY
  void GetInfoTip(CString& tip) override;  // "Folder <path>"; none for a folder without children
  BOOL GetChildren(CGetChildrenEventArgs& args) override;
  CNSEItem* GetChildFromDisplayName(CGetChildFromDisplayNameEventArgs& args) override;
  // Decodes the payload form above; null for another kind byte. A payload cut short raises
  // the archive's exception.
  CNSEItem* DeserializeChild(CArchive& ar) override;
  void GetCLSID(GUID* clsid) override;       // kTreeClassId
  ViewStyle GetDefaultViewStyle() override;  // FVM_DETAILS

 protected:
  ~TreeFolder() override;

 private:
  CNSEItem* MakeChild(const CString& name, bool folder) const;

  CString path_;
};

inline constexpr GUID kTreeClassId{
    0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

// The ID the shell gives a namespace junction on the desktop: a 20-byte regitem with the
// class id, and the terminator.
std::vector<BYTE> JunctionIdList();

// The one-ID list of `path` ("docs", "docs\b.txt") as the tree writes it.
std::vector<BYTE> TreeIdList(const CString& path, bool folder);

}  // namespace tree_namespace

template <>
struct std::default_delete<tree_namespace::TreeFolder>
    : ReleaseReference<tree_namespace::TreeFolder> {};
