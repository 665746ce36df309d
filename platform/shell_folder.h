// The browsing interfaces of a shell folder, with their real IIDs and Windows' method order.
//
// Out parameters are cleared by the callee on entry. ID lists handed out come from
// CoTaskMemAlloc and belong to the caller; interface pointers handed out carry a reference the
// caller releases.
#pragma once

#include "platform/com.h"
#include "platform/idlist.h"
#include "platform/propsys.h"
#include "platform/shell_types.h"
#include "platform/types.h"

// Bind contexts and search enumerators pass through the shell untouched here.
struct IBindCtx;
struct IEnumExtraSearch;

using SHCOLUMNID = PROPERTYKEY;
using LPCSHCOLUMNID = const SHCOLUMNID*;

// {0000010C-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersist{
    0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214EA-0000-0000-C000-000000000046}
inline constexpr IID IID_IPersistFolder{
    0x000214EA, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {1AC3D9F0-175C-11D1-95BE-00609797EA4F}
inline constexpr IID IID_IPersistFolder2{
    0x1AC3D9F0, 0x175C, 0x11D1, {0x95, 0xBE, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x4F}};
// {000214F2-0000-0000-C000-000000000046}
inline constexpr IID IID_IEnumIDList{
    0x000214F2, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214E6-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellFolder{
    0x000214E6, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {93F2F68C-1D1B-11D3-A30E-00C04F79ABD1}
inline constexpr IID IID_IShellFolder2{
    0x93F2F68C, 0x1D1B, 0x11D3, {0xA3, 0x0E, 0x00, 0xC0, 0x4F, 0x79, 0xAB, 0xD1}};

struct IPersist : IUnknown {
  static constexpr const IID& kIid = IID_IPersist;

  virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};

struct IPersistFolder : IPersist {
  static constexpr const IID& kIid = IID_IPersistFolder;

  // The folder's absolute ID list; the folder keeps its own copy.
  virtual HRESULT Initialize(PCIDLIST_ABSOLUTE pidl) = 0;
};

struct IPersistFolder2 : IPersistFolder {
  static constexpr const IID& kIid = IID_IPersistFolder2;

  // A copy of the list given to Initialize (S_FALSE and null before it).
  virtual HRESULT GetCurFolder(PIDLIST_ABSOLUTE* ppidl) = 0;
};

struct IEnumIDList : IUnknown {
  static constexpr const IID& kIid = IID_IEnumIDList;

  // Up to celt child IDs into rgelt; S_FALSE when fewer than celt remained.
  virtual HRESULT Next(ULONG celt, PITEMID_CHILD* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumIDList** ppenum) = 0;
};

struct IShellFolder : IUnknown {
  static constexpr const IID& kIid = IID_IShellFolder;

  virtual HRESULT ParseDisplayName(HWND hwnd, IBindCtx* pbc, LPWSTR pszDisplayName, ULONG* pchEaten,
                                   PIDLIST_RELATIVE* ppidl, ULONG* pdwAttributes) = 0;
  virtual HRESULT EnumObjects(HWND hwnd, SHCONTF grfFlags, IEnumIDList** ppenumIDList) = 0;
  virtual HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx* pbc, REFIID riid, void** ppv) = 0;
  virtual HRESULT BindToStorage(PCUIDLIST_RELATIVE pidl, IBindCtx* pbc, REFIID riid,
                                void** ppv) = 0;
  // The order in the HRESULT's code: negative, zero or positive as a 16-bit value. The low
  // 16 bits of lParam are the column.
  virtual HRESULT CompareIDs(LPARAM lParam, PCUIDLIST_RELATIVE pidl1, PCUIDLIST_RELATIVE pidl2) = 0;
  virtual HRESULT CreateViewObject(HWND hwndOwner, REFIID riid, void** ppv) = 0;
  // On entry the attributes asked for, on return those all the items have.
  virtual HRESULT GetAttributesOf(UINT cidl, PCUITEMID_CHILD_ARRAY apidl, SFGAOF* rgfInOut) = 0;
  virtual HRESULT GetUIObjectOf(HWND hwndOwner, UINT cidl, PCUITEMID_CHILD_ARRAY apidl, REFIID riid,
                                UINT* rgfReserved, void** ppv) = 0;
  virtual HRESULT GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF uFlags, STRRET* pName) = 0;
  virtual HRESULT SetNameOf(HWND hwnd, PCUITEMID_CHILD pidl, LPCWSTR pszName, SHGDNF uFlags,
                            PITEMID_CHILD* ppidlOut) = 0;
};

struct IShellFolder2 : IShellFolder {
  static constexpr const IID& kIid = IID_IShellFolder2;

  virtual HRESULT GetDefaultSearchGUID(GUID* pguid) = 0;
  virtual HRESULT EnumSearches(IEnumExtraSearch** ppenum) = 0;
  virtual HRESULT GetDefaultColumn(DWORD dwRes, ULONG* pSort, ULONG* pDisplay) = 0;
  virtual HRESULT GetDefaultColumnState(UINT iColumn, SHCOLSTATEF* pcsFlags) = 0;
  virtual HRESULT GetDetailsEx(PCUITEMID_CHILD pidl, const SHCOLUMNID* pscid, VARIANT* pv) = 0;
  // A null pidl asks for the column's header.
  virtual HRESULT GetDetailsOf(PCUITEMID_CHILD pidl, UINT iColumn, SHELLDETAILS* psd) = 0;
  virtual HRESULT MapColumnToSCID(UINT iColumn, SHCOLUMNID* pscid) = 0;
};
