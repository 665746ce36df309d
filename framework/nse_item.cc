#include "framework/nse_item.h"

#include <cstring>
#include <vector>

#include "framework/exceptions.h"
#include "framework/item_id.h"
#include "framework/nse_folder.h"

IMPLEMENT_DYNAMIC(CNSEItem, CCmdTarget)

CNSEItem::~CNSEItem() {
  SetParent(nullptr);
}

std::unique_ptr<CNSEFolder> CNSEItem::GetParent() const {
  if (parent_) parent_->InternalAddRef();
  return std::unique_ptr<CNSEFolder>(parent_);
}

void CNSEItem::SetParent(CNSEFolder* parent) {
  if (parent) parent->InternalAddRef();
  CNSEFolder* previous = parent_;
  parent_ = parent;
  if (previous) previous->InternalRelease();
}

std::unique_ptr<CNSEFolder> CNSEItem::GetRoot() const {
  // Every item holds its parent, so the chain stays alive while we walk it unreferenced.
  CNSEFolder* root = nullptr;
  for (const CNSEItem* each = this; each; each = each->parent_) {
    const auto* folder = dynamic_cast<const CNSEFolder*>(each);
    if (folder && folder->IsRoot()) root = const_cast<CNSEFolder*>(folder);
  }
  if (root) root->InternalAddRef();
  return std::unique_ptr<CNSEFolder>(root);
}

std::unique_ptr<ITEMIDLIST> CNSEItem::GetItemID() {
  std::unique_ptr<ITEMIDLIST> id;
  CreateItemID(&id);
  return id;
}

HRESULT CNSEItem::CreateItemID(std::unique_ptr<ITEMIDLIST>* id) {
  std::vector<BYTE> payload;
  try {
    CArchive archive(&payload);
    Serialize(archive);
  } catch (const CMemoryException&) {
    throw;
  } catch (const CException&) {
    return E_FAIL;
  }
  if (payload.size() > kMaxItemPayloadSize) return E_FAIL;
  std::unique_ptr<ITEMIDLIST> wrapped = WrapItemPayload(payload);
  if (!wrapped) return E_OUTOFMEMORY;
  *id = std::move(wrapped);
  return S_OK;
}

std::unique_ptr<ITEMIDLIST> CNSEItem::GetAbsoluteIDList() {
  // This item's ID and its ancestors' up to the nearest root, nearest first.
  std::vector<std::unique_ptr<ITEMIDLIST>> ids;
  PCIDLIST_ABSOLUTE root_list = nullptr;
  std::size_t size = sizeof(USHORT);  // the terminator
  for (CNSEItem* each = this; each; each = each->parent_) {
    if (const auto* folder = dynamic_cast<const CNSEFolder*>(each); folder && folder->IsRoot()) {
      root_list = folder->RootIDList();
      size += ILGetSize(root_list) - sizeof(USHORT);
      break;
    }
    std::unique_ptr<ITEMIDLIST> id = each->GetItemID();
    if (!id) return nullptr;
    size += id->mkid.cb;
    ids.push_back(std::move(id));
  }

  auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(size));
  if (!bytes) return nullptr;
  BYTE* next = bytes;
  if (root_list) {
    const std::size_t root_size = ILGetSize(root_list) - sizeof(USHORT);
    std::memcpy(next, root_list, root_size);
    next += root_size;
  }
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    std::memcpy(next, id->get(), (*id)->mkid.cb);
    next += (*id)->mkid.cb;
  }
  std::memset(next, 0, sizeof(USHORT));
  return std::unique_ptr<ITEMIDLIST>(reinterpret_cast<ITEMIDLIST*>(bytes));
}

void CNSEItem::Serialize(CArchive&) {}

void CNSEItem::GetDisplayName(CString&) {}

void CNSEItem::GetDisplayNameEx(CString& name, DisplayNameFlags) {
  GetDisplayName(name);
}

NSEItemAttributes CNSEItem::GetAttributes(NSEItemAttributes) {
  return 0;
}

BOOL CNSEItem::IsValid() {
  return TRUE;
}

BOOL CNSEItem::GetColumnValueEx(VARIANT*, CShellColumn&) {
  return FALSE;
}

void CNSEItem::GetInfoTip(CString&) {}

CachingPolicy CNSEItem::GetThumbnailCachingPolicy() {
  return CachingPolicy::kNoCaching;
}

HBITMAP CNSEItem::GetThumbnail(CGetThumbnailEventArgs&) {
  return nullptr;
}

CTime CNSEItem::GetThumbnailDateTimeStamp() {
  return CTime::GetCurrentTime();
}

void CNSEItem::GetIconFileAndIndex(CGetIconFileAndIndexEventArgs&) {}

void CNSEItem::GetIcons(CGetIconsEventArgs&) {}

BOOL CNSEItem::OnChangeName(CChangeNameEventArgs&) {
  return FALSE;
}

int CNSEItem::GetTileViewColumnIndices(UINT*) {
  return 0;
}

int CNSEItem::GetPreviewDetailsColumnIndices(UINT*) {
  return 0;
}

int CNSEItem::GetContentViewColumnIndices(UINT*) {
  return 0;
}

int CNSEItem::CompareTo(CNSEItem* other, CShellColumn&) {
  if (!other) return 1;
  CString mine, theirs;
  GetDisplayName(mine);
  other->GetDisplayName(theirs);
  const auto order = mine <=> theirs;
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

BOOL CNSEItem::GetFileDescriptor(FILEDESCRIPTORW*) {
  return FALSE;
}

IStream* CNSEItem::GetStream() {
  return nullptr;
}
