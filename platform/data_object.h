// Data objects: IDataObject with FORMATETC and STGMEDIUM, the registered clipboard formats, the
// shell's format names and records (the ID-list array), IAsyncOperation, and a data object
// that holds what is set into it (SHCreateDataObject).
#pragma once

#include <string>

#include "platform/com.h"
#include "platform/global_memory.h"
#include "platform/idlist.h"
#include "platform/shell_types.h"
#include "platform/stream.h"
#include "platform/types.h"

// {0000010E-0000-0000-C000-000000000046}
inline constexpr IID IID_IDataObject{
    0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000103-0000-0000-C000-000000000046}
inline constexpr IID IID_IEnumFORMATETC{
    0x00000103, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {3D8B0590-F691-11D2-8EA9-006097DF5BD4}
inline constexpr IID IID_IAsyncOperation{
    0x3D8B0590, 0xF691, 0x11D2, {0x8E, 0xA9, 0x00, 0x60, 0x97, 0xDF, 0x5B, 0xD4}};

// Media (STGMEDIUM::tymed; bits of FORMATETC::tymed).
inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;
inline constexpr DWORD TYMED_GDI = 16;
inline constexpr DWORD TYMED_MFPICT = 32;
inline constexpr DWORD TYMED_ENHMF = 64;

// Aspects.
inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

// EnumFormatEtc's directions.
inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

// The shell's registered formats.
inline constexpr WCHAR CFSTR_SHELLIDLIST[] = u"Shell IDList Array";
inline constexpr WCHAR CFSTR_FILEDESCRIPTORW[] = u"FileGroupDescriptorW";
inline constexpr WCHAR CFSTR_FILECONTENTS[] = u"FileContents";
inline constexpr WCHAR CFSTR_FILENAMEW[] = u"FileNameW";
inline constexpr WCHAR CFSTR_PREFERREDDROPEFFECT[] = u"Preferred DropEffect";
inline constexpr WCHAR CFSTR_PERFORMEDDROPEFFECT[] = u"Performed DropEffect";
inline constexpr WCHAR CFSTR_LOGICALPERFORMEDDROPEFFECT[] = u"Logical Performed DropEffect";
inline constexpr WCHAR CFSTR_PASTESUCCEEDED[] = u"Paste Succeeded";

struct DVTARGETDEVICE;  // never used here: every format is for the screen
struct IAdviseSink;
struct IEnumSTATDATA;
struct IBindCtx;
struct IStorage;

struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  LONG lindex;  // -1 for the whole data; FileContents counts descriptors from 0
  DWORD tymed;  // TYMED_ bits the caller accepts
};

struct STGMEDIUM {
  DWORD tymed;
  union {
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  // When set, releasing the medium releases this instead of freeing hGlobal or the stream.
  IUnknown* pUnkForRelease;
};

// Frees what a medium holds (GlobalFree, IStream::Release) or releases its pUnkForRelease,
// then empties it (TYMED_NULL).
void ReleaseStgMedium(STGMEDIUM* pmedium);

struct IEnumFORMATETC : IUnknown {
  static constexpr const IID& kIid = IID_IEnumFORMATETC;

  virtual HRESULT Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** ppenum) = 0;
};

struct IDataObject : IUnknown {
  static constexpr const IID& kIid = IID_IDataObject;

  // The data in the format and one of the media pformatetcIn asks for, into *pmedium, which
  // the caller releases with ReleaseStgMedium. DV_E_FORMATETC for a format the object does
  // not have, DV_E_TYMED for media it cannot give it in.
  virtual HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
  // S_OK when GetData would give the format.
  virtual HRESULT QueryGetData(FORMATETC* pformatetc) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
  // Stores the data; with fRelease the object takes the medium over, else it copies it.
  virtual HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
  virtual HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
  virtual HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                          DWORD* pdwConnection) = 0;
  virtual HRESULT DUnadvise(DWORD dwConnection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
};

// A data object that a target may use asynchronously: it calls StartOperation before and
// EndOperation after, and the source learns the outcome from EndOperation.
struct IAsyncOperation : IUnknown {
  static constexpr const IID& kIid = IID_IAsyncOperation;

  virtual HRESULT SetAsyncMode(BOOL fDoOpAsync) = 0;
  virtual HRESULT GetAsyncMode(BOOL* pfIsOpAsync) = 0;
  virtual HRESULT StartOperation(IBindCtx* pbcReserved) = 0;
  virtual HRESULT InOperation(BOOL* pfInAsyncOp) = 0;
  virtual HRESULT EndOperation(HRESULT hResult, IBindCtx* pbcReserved, DWORD dwEffects) = 0;
};

// The id of a named format, the same for the same name in any letter case for the life of the
// process: 0xC000 and up. 0 (ERROR_INVALID_PARAMETER) for a null or empty name.
UINT RegisterClipboardFormatW(LPCWSTR lpszFormat);
// The name of a registered format into lpszFormatName (cchMaxCount characters with the
// terminator, cut to fit); answers the characters copied, 0 for a standard or unknown format.
int GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount);

// Shell IDList Array: the count, then cidl + 1 byte offsets from the record's start, the first
// to the folder's absolute ID list, each other to one item's ID list relative to it.
struct CIDA {
  UINT cidl;
  UINT aoffset[1];
};

// An enumerator over a copy of cfmt formats; E_OUTOFMEMORY.
HRESULT SHCreateStdEnumFmtEtc(UINT cfmt, const FORMATETC afmt[], IEnumFORMATETC** ppenumFormatEtc);

// A data object that holds whatever is set into it (SetData with any format and an HGLOBAL or
// IStream medium; a format set again replaces the earlier data). With pidlFolder and cidl
// items, it starts with their "Shell IDList Array". GetData hands out a copy of an HGLOBAL
// and a clone of a stream, rewound. pdtInner must be null; riid is IID_IDataObject or
// IID_IUnknown.
HRESULT SHCreateDataObject(PCIDLIST_ABSOLUTE pidlFolder, UINT cidl, PCUITEMID_CHILD_ARRAY apidl,
                           IDataObject* pdtInner, REFIID riid, void** ppv);

namespace platform {

// A FORMATETC for the screen's content: cfFormat, DVASPECT_CONTENT, the given lindex and media.
inline FORMATETC ContentFormat(CLIPFORMAT format, DWORD tymed, LONG lindex = -1) {
  return {format, nullptr, DVASPECT_CONTENT, lindex, tymed};
}

// Sets `size` bytes at `bytes` into `data` under `format` as an HGLOBAL.
HRESULT SetGlobalData(IDataObject* data, CLIPFORMAT format, const void* bytes, SIZE_T size);
// A DWORD format ("Preferred DropEffect" and its kin): S_OK with its value, or a failure of
// GetData; E_UNEXPECTED when the block is shorter than a DWORD.
HRESULT GetDwordData(IDataObject* data, CLIPFORMAT format, DWORD* value);

}  // namespace platform
