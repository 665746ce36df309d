// CNSEDataObject: the data object of a folder's items, which the shell drags, copies and cuts.
//
// It offers "Shell IDList Array" from the start; the folder's InitDataObject adds its own
// formats (SetGlobalData) and may offer the items' contents (OfferFileContents):
//   FileGroupDescriptorW  one descriptor per item and, below a folder, per item inside it,
//                         each named by its path inside the transfer; built at the first request
//                         and kept
//   FileContents          the stream of descriptor lindex (CNSEItem::GetStream)
// A target's writes of "Performed DropEffect", "Logical Performed DropEffect" and "Paste
// Succeeded" are kept. Each such write outside an asynchronous operation, and the end of one
// (IAsyncOperation::EndOperation), reports the outcome: 500 ms after the last of them (a timer
// of the thread that made the object, which must read its messages) the folder's OnExternalDrop
// is called with this object.
//
// The descriptor walk is bounded: it visits no more than kMaxDescriptors items and no deeper
// than kMaxDepth levels, without recursion. The descriptors of a folder's children are asked
// together, a long list of them from several threads at once, so an item's GetFileDescriptor may
// run on any thread; contents of several descriptors may be asked at once too. An item whose descriptor name is not one path
// component (empty, ".", "..", or holding a separator), or whose path inside the transfer would
// not fit MAX_PATH, is left out with everything below it, so that no consumer writes outside
// the folder it copies into.
//
// Any thread may call it; the outcome report runs on the thread that made it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/module_state.h"
#include "framework/nse_folder.h"
#include "platform/data_object.h"

// {B6D1E0A2-5F3C-4C8E-9A57-3E1D2C4B6A90}: answered by QueryInterface with the object itself.
inline constexpr IID IID_CNSEDataObject{
    0xB6D1E0A2, 0x5F3C, 0x4C8E, {0x9A, 0x57, 0x3E, 0x1D, 0x2C, 0x4B, 0x6A, 0x90}};

class CNSEDataObject final : public IDataObject, public IAsyncOperation, private CModuleComObject {
 public:
  static constexpr size_t kMaxDescriptors = 65536;
  static constexpr int kMaxDepth = 64;
  static constexpr UINT kOutcomeDelayMs = 500;

  // Who asked for the object: the shell (a drag, or GetUIObjectOf) or the framework's cut and
  // copy, whose targets report a completed move with "Paste Succeeded".
  enum class Origin { kShell, kClipboardCommand };

  // A new object for `items` (children of `folder`, each referenced by the object), with the
  // ID-list array and the folder's InitDataObject done, into *out with one reference.
  // E_INVALIDARG when the folder or an item has no ID list; E_OUTOFMEMORY.
  static HRESULT Create(CNSEFolder* folder, std::vector<std::unique_ptr<CNSEItem>> items,
                        Origin origin, CNSEDataObject** out);
  // The framework's own object behind `data`, or null; not referenced.
  static CNSEDataObject* FromDataObject(IDataObject* data);

  Origin GetOrigin() const { return origin_; }
  // Stores `size` bytes at `bytes` as `format` (HGLOBAL).
  HRESULT SetGlobalData(CLIPFORMAT format, const void* bytes, SIZE_T size);
  // Offers FileGroupDescriptorW and FileContents.
  void OfferFileContents();

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IDataObject
  HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* pformatetc) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) override;
  HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) override;
  HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) override;
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  // IAsyncOperation: the object may be transferred asynchronously.
  HRESULT SetAsyncMode(BOOL fDoOpAsync) override;
  HRESULT GetAsyncMode(BOOL* pfIsOpAsync) override;
  HRESULT StartOperation(IBindCtx*) override;
  HRESULT InOperation(BOOL* pfInAsyncOp) override;
  HRESULT EndOperation(HRESULT, IBindCtx*, DWORD) override;

 private:
  CNSEDataObject(CNSEFolder* folder, std::vector<std::unique_ptr<CNSEItem>> items, Origin origin,
                 ComPtr<IDataObject> held);
  ~CNSEDataObject() override;

  struct Descriptor {
    FILEDESCRIPTORW record;
    CNSEItem* item;  // held by items_below_ or items_
  };

  // The descriptor list, built at the first call; the caller holds lock_.
  const std::vector<Descriptor>& Descriptors();
  HRESULT GetDescriptors(STGMEDIUM* medium);
  HRESULT GetContents(LONG index, STGMEDIUM* medium);
  // (Re)starts the wait after which the outcome is reported.
  void ScheduleOutcome();
  static void ReportOutcome(HWND, UINT, UINT_PTR timer, DWORD);

  CNSEFolder* const folder_;  // referenced
  const std::vector<std::unique_ptr<CNSEItem>> items_;
  const Origin origin_;
  const ComPtr<IDataObject> held_;  // the formats set into the object
  const CLIPFORMAT descriptor_format_;
  const CLIPFORMAT contents_format_;

  std::mutex lock_;  // over what follows
  bool contents_offered_ = false;
  std::optional<std::vector<Descriptor>> descriptors_;
  std::vector<std::unique_ptr<CNSEItem>> items_below_;  // the folders' children in the list
  BOOL async_mode_ = TRUE;
  bool in_operation_ = false;
  UINT_PTR outcome_timer_ = 0;
};
