// Shell items: one item of a folder as an object (IShellItem), made from the folder and the
// item's child ID, and arrays of them (IShellItemArray), as the common file dialogs hand out
// their results.
#pragma once

#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/idlist.h"
#include "platform/shell_folder.h"
#include "platform/shell_types.h"

// {43826D1E-E718-42EE-BC55-A1E261C37BFE}
inline constexpr IID IID_IShellItem{
    0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
// {B63EA76D-1F85-456F-A19C-48159EFA858B}
inline constexpr IID IID_IShellItemArray{
    0xB63EA76D, 0x1F85, 0x456F, {0xA1, 0x9C, 0x48, 0x15, 0x9E, 0xFA, 0x85, 0x8B}};
// {B3A4B685-B685-4805-99D9-5DEAD2873236}
inline constexpr IID IID_IParentAndItem{
    0xB3A4B685, 0xB685, 0x4805, {0x99, 0xD9, 0x5D, 0xEA, 0xD2, 0x87, 0x32, 0x36}};

// Which name of an item GetDisplayName answers.
enum SIGDN : int {
  SIGDN_NORMALDISPLAY = 0x00000000,
  SIGDN_PARENTRELATIVEPARSING = static_cast<int>(0x80018001),
  SIGDN_DESKTOPABSOLUTEPARSING = static_cast<int>(0x80028000),
  SIGDN_PARENTRELATIVEEDITING = static_cast<int>(0x80031001),
  SIGDN_DESKTOPABSOLUTEEDITING = static_cast<int>(0x8004C000),
  SIGDN_FILESYSPATH = static_cast<int>(0x80058000),
  SIGDN_URL = static_cast<int>(0x80068000),
  SIGDN_PARENTRELATIVEFORADDRESSBAR = static_cast<int>(0x8007C001),
  SIGDN_PARENTRELATIVE = static_cast<int>(0x80080001),
  SIGDN_PARENTRELATIVEFORUI = static_cast<int>(0x80094001),
};

using SICHINTF = DWORD;
using SIATTRIBFLAGS = int;
inline constexpr SIATTRIBFLAGS SIATTRIBFLAGS_AND = 0x1;
inline constexpr SIATTRIBFLAGS SIATTRIBFLAGS_OR = 0x2;

struct PROPERTYKEY;
struct IEnumShellItems;
struct IPropertyStore;
struct IPropertyDescriptionList;

struct IShellItem : IUnknown {
  static constexpr const IID& kIid = IID_IShellItem;

  // Not offered here: E_NOTIMPL.
  virtual HRESULT BindToHandler(IBindCtx* pbc, REFGUID bhid, REFIID riid, void** ppv) = 0;
  // Not offered here (no folder above the item's own to bind it from): E_NOTIMPL.
  virtual HRESULT GetParent(IShellItem** ppsi) = 0;
  // The folder's GetDisplayNameOf for the SIGDN's flags (its low 16 bits), as a string from
  // CoTaskMemAlloc. SIGDN_FILESYSPATH is E_INVALIDARG for an item outside the file system
  // (without SFGAO_FILESYSTEM).
  virtual HRESULT GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) = 0;
  virtual HRESULT GetAttributes(SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) = 0;
  // 0 in *piOrder (S_OK) for the same absolute ID list, else 1 and S_FALSE.
  virtual HRESULT Compare(IShellItem* psi, SICHINTF hint, int* piOrder) = 0;
};

struct IShellItemArray : IUnknown {
  static constexpr const IID& kIid = IID_IShellItemArray;

  virtual HRESULT BindToHandler(IBindCtx* pbc, REFGUID bhid, REFIID riid, void** ppvOut) = 0;
  virtual HRESULT GetPropertyStore(int flags, REFIID riid, void** ppv) = 0;
  virtual HRESULT GetPropertyDescriptionList(const PROPERTYKEY* keyType, REFIID riid,
                                             void** ppv) = 0;
  virtual HRESULT GetAttributes(SIATTRIBFLAGS AttribFlags, SFGAOF sfgaoMask,
                                SFGAOF* psfgaoAttribs) = 0;
  virtual HRESULT GetCount(DWORD* pdwNumItems) = 0;
  virtual HRESULT GetItemAt(DWORD dwIndex, IShellItem** ppsi) = 0;
  virtual HRESULT EnumItems(IEnumShellItems** ppenumShellItems) = 0;
};

struct IParentAndItem : IUnknown {
  static constexpr const IID& kIid = IID_IParentAndItem;

  virtual HRESULT SetParentAndItem(PCIDLIST_ABSOLUTE pidlParent, IShellFolder* psf,
                                   PCUITEMID_CHILD pidlChild) = 0;
  // Each out-parameter may be null; the ID lists are copies for the caller (CoTaskMemFree).
  virtual HRESULT GetParentAndItem(PIDLIST_ABSOLUTE* ppidlParent, IShellFolder** ppsf,
                                   PITEMID_CHILD* ppidlChild) = 0;
};

// An item of `psfParent` (required; its absolute ID list `pidlParent` may be null, when the
// folder's IPersistFolder2 answers it) by its child ID (copied). *ppvItem cleared on entry;
// E_INVALIDARG, E_OUTOFMEMORY, or the folder's failure to say where it is.
HRESULT SHCreateItemWithParent(PCIDLIST_ABSOLUTE pidlParent, IShellFolder* psfParent,
                               PCUITEMID_CHILD pidl, REFIID riid, void** ppvItem);
// An array of the one item. *ppv cleared on entry; E_INVALIDARG, E_OUTOFMEMORY.
HRESULT SHCreateShellItemArrayFromShellItem(IShellItem* psi, REFIID riid, void** ppv);

namespace platform {

// An item that does not exist yet: a new file `name` in `folder` (whose absolute ID list is
// `folder_list`, copied), at the file-system path `path`, as a Save dialog answers a name that
// names nothing. Its names are `name` in the folder and `path` for SIGDN_FILESYSPATH and
// SIGDN_DESKTOPABSOLUTEPARSING; its attributes SFGAO_FILESYSTEM; IParentAndItem answers the
// folder and no child ID. *item cleared on entry; E_INVALIDARG, E_OUTOFMEMORY.
HRESULT CreateNewFileItem(PCIDLIST_ABSOLUTE folder_list, IShellFolder* folder, LPCWSTR name,
                          LPCWSTR path, IShellItem** item);

// IShellItem::Compare for an item of the file system at `path`: 0 in *order (S_OK) when
// `other` has the same file-system path, else 1 and S_FALSE; E_INVALIDARG for a null argument.
HRESULT CompareFileSystemPath(const std::u16string& path, IShellItem* other, int* order);

// An array of `items` (referenced), in their order. *array cleared on entry; E_OUTOFMEMORY.
HRESULT CreateShellItemArray(const std::vector<ComPtr<IShellItem>>& items,
                             IShellItemArray** array);

}  // namespace platform
