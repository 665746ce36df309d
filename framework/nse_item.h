// CNSEItem: one item of the namespace tree, the object behind one item ID. The system's item
// classes derive from it and answer the shell through its virtual operations.
//
// Items are reference counted (CCmdTarget): an item starts with one reference for its
// creator, and a std::unique_ptr to an item owns one reference and releases it
// (ReleaseReference); each derived class declares that for itself. An item holds a
// reference on its parent, so the chain up to the root lives as long as any item below it.
#pragma once

#include <memory>

#include "framework/archive.h"
#include "framework/cmd_target.h"
#include "framework/cstring.h"
#include "framework/event_args.h"
#include "framework/shell_column.h"
#include "framework/time.h"
#include "platform/idlist.h"
#include "platform/propsys.h"
#include "platform/shell_types.h"
#include "platform/stream.h"
#include "platform/types.h"

class CNSEFolder;

using NSEItemAttributes = SFGAOF;
using DisplayNameFlags = SHGDNF;

class CNSEItem : public CCmdTarget {
  DECLARE_DYNAMIC(CNSEItem)

 public:
  CNSEItem() = default;

  // The parent folder with a reference for the caller; null for an item without one.
  std::unique_ptr<CNSEFolder> GetParent() const;
  // Takes a reference on `parent` (may be null) and drops the one on the previous parent.
  void SetParent(CNSEFolder* parent);
  // The topmost folder marked as root (CNSEFolder::InitializeRoot) on the walk from this item
  // up through its parents, this item included; referenced for the caller, or null.
  std::unique_ptr<CNSEFolder> GetRoot() const;

  // This item's own ID: Serialize's payload in the framework's wrapper (framework/item_id.h),
  // as a one-ID list. Null when Serialize raises an archive or OLE exception, the payload does
  // not fit an ID or the ID's memory cannot be had; a failed allocation while serializing raises
  // std::bad_alloc or CMemoryException, so that it is reported as such.
  std::unique_ptr<ITEMIDLIST> GetItemID();
  // GetItemID, telling why there is no ID: E_OUTOFMEMORY when its memory cannot be had, E_FAIL
  // otherwise. *id is set on success only.
  HRESULT CreateItemID(std::unique_ptr<ITEMIDLIST>* id);
  // The list from the desktop to this item: the nearest root's list as the host gave it,
  // followed by the ID of every item below that root down to this one. Without a root above
  // it, the list starts at the topmost ancestor (an item without a parent answers its own ID
  // alone). Any failure answers null.
  std::unique_ptr<ITEMIDLIST> GetAbsoluteIDList();

  // Item operations, in slot order. The defaults are the framework's answers for an item
  // that does not override them.
  virtual void Serialize(CArchive& ar);                                  // writes nothing
  virtual void GetDisplayName(CString& name);                            // leaves `name`
  virtual void GetDisplayNameEx(CString& name, DisplayNameFlags flags);  // GetDisplayName
  virtual NSEItemAttributes GetAttributes(NSEItemAttributes requested);  // none
  virtual BOOL IsValid();                                                // TRUE
  // The item's value in `column`, written to *value (which starts VT_EMPTY); FALSE when it
  // has none, which it has by default.
  virtual BOOL GetColumnValueEx(VARIANT* value, CShellColumn& column);
  virtual void GetInfoTip(CString& tip);  // leaves `tip`
  virtual CachingPolicy GetThumbnailCachingPolicy();  // kNoCaching
  // The thumbnail, a bitmap the caller then owns; null (none) by default.
  virtual HBITMAP GetThumbnail(CGetThumbnailEventArgs& args);
  // When the thumbnail last changed; the current time by default.
  virtual CTime GetThumbnailDateTimeStamp();
  virtual void GetIconFileAndIndex(CGetIconFileAndIndexEventArgs& args);  // no location
  virtual void GetIcons(CGetIconsEventArgs& args);                        // none
  virtual BOOL OnChangeName(CChangeNameEventArgs& args);  // FALSE: not renamed
  // Each writes up to 8 column indices and answers how many; none by default.
  virtual int GetTileViewColumnIndices(UINT* indices);
  virtual int GetPreviewDetailsColumnIndices(UINT* indices);
  virtual int GetContentViewColumnIndices(UINT* indices);
  // Negative, zero or positive as this item sorts before, with or after `other` under
  // `column`; by default the display names in ordinal order.
  virtual int CompareTo(CNSEItem* other, CShellColumn& column);
  // Fills the descriptor the item's content goes out with; FALSE (nothing to offer) by
  // default.
  virtual BOOL GetFileDescriptor(FILEDESCRIPTORW* descriptor);
  // The item's content for reading, the caller receiving the only reference; null (none) by
  // default.
  virtual IStream* GetStream();

 protected:
  ~CNSEItem() override;

 private:
  CNSEFolder* parent_ = nullptr;  // referenced
};

template <>
struct std::default_delete<CNSEItem> : ReleaseReference<CNSEItem> {};
