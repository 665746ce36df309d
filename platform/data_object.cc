// Registered formats, media, format enumerators and the data object that holds what is set
// into it.
#include "platform/data_object.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/text.h"

namespace {

// Keeps two things: a process-wide table of named clipboard formats, and data objects that each
// hold a list of format and medium pairs. SetData puts a medium in the list, either taking it over
// or copying it; GetData finds the matching entry and hands out a fresh copy, so callers do not
// share the held memory or stream position. CopyMedium and ReleaseStgMedium carry the ownership
// rules for both directions. The format table and each object have their own mutex, and
// enumerators work on a snapshot of the list.
constexpr UINT kFirstRegisteredFormat = 0xC000;
// The range 0xC000 to 0xFFFF leaves room for 16384 names, and each id fits in 16 bits.
constexpr UINT kLastRegisteredFormat = 0xFFFF;

// The names of registered formats, process-wide: the index of a name plus the first id is its
// format.
struct FormatNames {
  std::mutex lock;
  // Keeps the spelling of the first registration. Entries must not be removed or reordered,
  // because the position gives the id: the third name is 0xC002.
  std::vector<std::u16string> names;
  // Keyed by the upper-cased name, which makes registration ignore letter case. Grows together
  // with `names`, under `lock`.
  std::map<std::u16string, UINT> by_upper_name;
};

// Built at the first call, so it is ready even for a caller that runs during static
// initialization.
FormatNames& Formats() {
  static FormatNames formats;
  return formats;
}

class FormatEnumerator final : public platform::ComObject<IEnumFORMATETC> {
 public:
  FormatEnumerator(std::vector<FORMATETC> formats, size_t next)
      : formats_(std::move(formats)), next_(next) {}

  // IEnumFORMATETC
  HRESULT Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) override {
    if (pceltFetched != nullptr) *pceltFetched = 0;
    // For more than one element the caller needs the count, since S_FALSE alone would not tell how
    // many entries of rgelt were filled.
    if (rgelt == nullptr || (celt > 1 && pceltFetched == nullptr)) return E_INVALIDARG;
    ULONG fetched = 0;
    // With two formats left and celt 3, two are copied, next_ reaches the end and the answer is
    // S_FALSE.
    for (; fetched < celt && next_ < formats_.size(); ++fetched) rgelt[fetched] = formats_[next_++];
    if (pceltFetched != nullptr) *pceltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    // Stops at the end of the list, so next_ stays a valid index or equals the size.
    next_ = std::min(formats_.size(), next_ + celt);
    return next_ < formats_.size() || celt == 0 ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  // The clone gets its own copy of the list and the current position; from then on the two advance
  // separately.
  HRESULT Clone(IEnumFORMATETC** ppenum) override {
    if (ppenum == nullptr) return E_POINTER;
    *ppenum = new (std::nothrow) FormatEnumerator(formats_, next_);
    return *ppenum != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Private, so outside code can neither delete an enumerator nor put one on the stack; its
  // lifetime goes by references.
  ~FormatEnumerator() = default;

  const std::vector<FORMATETC> formats_;
  size_t next_;
};

// A copy of what a medium holds, for a caller of GetData or for SetData without fRelease.
HRESULT CopyMedium(const STGMEDIUM& from, STGMEDIUM* to) {
  *to = {};
  if (from.tymed == TYMED_HGLOBAL) {
    const void* bytes = GlobalLock(from.hGlobal);
    if (bytes == nullptr) return DV_E_TYMED;
    // A new block of the same size, with no pUnkForRelease, so whoever gets the copy frees it
    // independently of the source.
    to->hGlobal = platform::GlobalCopyOf(bytes, GlobalSize(from.hGlobal));
    GlobalUnlock(from.hGlobal);
    // Checked after the unlock, so the source's lock count is restored on failure too.
    if (to->hGlobal == nullptr) return E_OUTOFMEMORY;
  } else if (from.tymed == TYMED_ISTREAM) {
    if (from.pstm == nullptr) return DV_E_TYMED;
    HRESULT hr = from.pstm->Clone(&to->pstm);
    if (FAILED(hr)) return hr;
    // A clone starts at the position of its source. Without the seek, a stream that was set while
    // standing at its end would read as empty.
    LARGE_INTEGER start{};
    to->pstm->Seek(start, STREAM_SEEK_SET, nullptr);
  } else {
    return DV_E_TYMED;
  }
  // Set last: after a failure the medium is still TYMED_NULL, and releasing it frees nothing.
  to->tymed = from.tymed;
  return S_OK;
}

// An ID-list array of the folder and its items.
HGLOBAL MakeIdListArray(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items) {
  std::vector<PCUIDLIST_RELATIVE> lists{folder};
  lists.insert(lists.end(), items, items + count);
  // One UINT for the count and one offset for each list, the folder included. With one item that
  // is 4 * 3 = 12 bytes before the first list.
  SIZE_T size = sizeof(UINT) * (lists.size() + 1);
  for (PCUIDLIST_RELATIVE list : lists) size += ILGetSize(list);
  HGLOBAL block = GlobalAlloc(GHND, size);
  if (block == nullptr) return nullptr;
  auto* bytes = static_cast<BYTE*>(GlobalLock(block));
  // The lists follow the header without gaps. A folder list of 5 bytes and one item give the
  // offsets 12 and 17.
  UINT offset = static_cast<UINT>(sizeof(UINT) * (lists.size() + 1));
  // Stores the number of items, not of lists: the folder has an offset but is not counted.
  std::memcpy(bytes, &count, sizeof count);
  for (size_t i = 0; i < lists.size(); ++i) {
    std::memcpy(bytes + sizeof(UINT) * (i + 1), &offset, sizeof offset);
    UINT list_size = ILGetSize(lists[i]);
    std::memcpy(bytes + offset, lists[i], list_size);
    offset += list_size;
  }
  GlobalUnlock(block);
  return block;
}

class HeldDataObject final : public platform::ComObject<IDataObject> {
 public:
  // IDataObject
  HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override {
    if (pmedium == nullptr) return E_POINTER;
    *pmedium = {};
    if (pformatetcIn == nullptr) return E_INVALIDARG;
    // Held until the copy is done, because `entry` points into entries_, which a SetData on
    // another thread could change or reallocate.
    std::lock_guard lock(lock_);
    const Entry* entry = nullptr;
    HRESULT hr = Find(*pformatetcIn, &entry);
    if (FAILED(hr)) return hr;
    return CopyMedium(entry->medium, pmedium);
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* pformatetc) override {
    if (pformatetc == nullptr) return E_INVALIDARG;
    std::lock_guard lock(lock_);
    const Entry* entry = nullptr;
    return Find(*pformatetc, &entry);
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* pformatetcOut) override {
    if (pformatetcOut == nullptr) return E_INVALIDARG;
    // No format here depends on a target device, so the answer is that the output would be the
    // same as for the input.
    pformatetcOut->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) override {
    if (pformatetc == nullptr || pmedium == nullptr) return E_INVALIDARG;
    if (pmedium->tymed != TYMED_HGLOBAL && pmedium->tymed != TYMED_ISTREAM) return DV_E_TYMED;
    Entry entry{*pformatetc, {}};
    entry.format.ptd = nullptr;
    // Records the medium actually given, whatever bits the caller put in the format, so that Find
    // compares against what is really held.
    entry.format.tymed = pmedium->tymed;
    if (fRelease) {
      // A plain copy of the handle or pointer. The caller keeps ownership until S_OK is returned.
      entry.medium = *pmedium;
    } else {
      HRESULT hr = CopyMedium(*pmedium, &entry.medium);
      if (FAILED(hr)) return hr;
    }
    std::lock_guard lock(lock_);
    // The medium type is not compared, so setting a stream replaces an HGLOBAL under the same
    // format, aspect and index. This keeps at most one entry for each such triple.
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& held) {
      return held.format.cfFormat == entry.format.cfFormat &&
             held.format.dwAspect == entry.format.dwAspect &&
             held.format.lindex == entry.format.lindex;
    });
    if (same != entries_.end()) {
      // The old medium is released before it is overwritten, as the entry holds the only record of
      // it.
      ReleaseStgMedium(&same->medium);
      *same = entry;
    } else {
      try {
        entries_.push_back(entry);
      } catch (const std::bad_alloc&) {
        // Only the object's own copy is released. With fRelease the medium still belongs to the
        // caller, who releases it after a failure.
        if (!fRelease) ReleaseStgMedium(&entry.medium);
        return E_OUTOFMEMORY;
      }
    }
    return S_OK;
  }
  HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) override {
    if (ppenumFormatEtc == nullptr) return E_INVALIDARG;
    *ppenumFormatEtc = nullptr;
    if (dwDirection != DATADIR_GET) return E_NOTIMPL;
    std::lock_guard lock(lock_);
    std::vector<FORMATETC> formats;
    // Copies the formats under the lock, so a later SetData does not show in an enumerator already
    // handed out.
    for (const Entry& entry : entries_) formats.push_back(entry.format);
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(),
                                 ppenumFormatEtc);
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  struct Entry {
    FORMATETC format;
    STGMEDIUM medium;
  };

  ~HeldDataObject() {
    for (Entry& entry : entries_) ReleaseStgMedium(&entry.medium);
  }

  // The caller must hold lock_ for as long as it uses *found. The error tells how far the match
  // got: format unknown, format held but under another aspect or index, or all matched but in
  // another medium.
  HRESULT Find(const FORMATETC& wanted, const Entry** found) const {
    bool format_held = false;
    for (const Entry& entry : entries_) {
      if (entry.format.cfFormat != wanted.cfFormat) continue;
      format_held = true;
      if (entry.format.dwAspect != wanted.dwAspect || entry.format.lindex != wanted.lindex)
        continue;
      // The search can end here, as SetData keeps no second entry with the same format, aspect and
      // index.
      if ((entry.format.tymed & wanted.tymed) == 0) return DV_E_TYMED;
      *found = &entry;
      return S_OK;
    }
    return format_held ? DV_E_LINDEX : DV_E_FORMATETC;
  }

  std::mutex lock_;
  std::vector<Entry> entries_;
};

}  // namespace

// Emptying the medium at the end makes a second call on the same one harmless.
void ReleaseStgMedium(STGMEDIUM* pmedium) {
  if (pmedium == nullptr) return;
  // The owner object alone decides what happens to the data, so the handle or stream must not be
  // freed here as well.
  if (pmedium->pUnkForRelease != nullptr) {
    pmedium->pUnkForRelease->Release();
  } else if (pmedium->tymed == TYMED_HGLOBAL) {
    GlobalFree(pmedium->hGlobal);
  } else if (pmedium->tymed == TYMED_ISTREAM && pmedium->pstm != nullptr) {
    pmedium->pstm->Release();
  }
  *pmedium = {};
}

UINT RegisterClipboardFormatW(LPCWSTR lpszFormat) {
  if (lpszFormat == nullptr || lpszFormat[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  FormatNames& formats = Formats();
  std::lock_guard lock(formats.lock);
  std::u16string upper = platform::ToUpperString(lpszFormat);
  if (auto known = formats.by_upper_name.find(upper); known != formats.by_upper_name.end())
    return known->second;
  // The next id follows from the number of names, so the first name gets 0xC000 and the second
  // 0xC001.
  UINT format = kFirstRegisteredFormat + static_cast<UINT>(formats.names.size());
  if (format > kLastRegisteredFormat) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  formats.names.emplace_back(lpszFormat);
  formats.by_upper_name.emplace(std::move(upper), format);
  return format;
}

int GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount) {
  if (lpszFormatName == nullptr || cchMaxCount <= 0) return 0;
  FormatNames& formats = Formats();
  std::lock_guard lock(formats.lock);
  if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= formats.names.size())
    return 0;
  const std::u16string& name = formats.names[format - kFirstRegisteredFormat];
  // One character is kept for the terminator: a buffer of 8 takes at most 7 characters.
  size_t copied = std::min(name.size(), static_cast<size_t>(cchMaxCount - 1));
  std::memcpy(lpszFormatName, name.data(), copied * sizeof(WCHAR));
  lpszFormatName[copied] = 0;
  return static_cast<int>(copied);
}

HRESULT SHCreateStdEnumFmtEtc(UINT cfmt, const FORMATETC afmt[], IEnumFORMATETC** ppenumFormatEtc) {
  if (ppenumFormatEtc == nullptr) return E_INVALIDARG;
  *ppenumFormatEtc = nullptr;
  if (cfmt > 0 && afmt == nullptr) return E_INVALIDARG;
  try {
    *ppenumFormatEtc = new FormatEnumerator(std::vector<FORMATETC>(afmt, afmt + cfmt), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT SHCreateDataObject(PCIDLIST_ABSOLUTE pidlFolder, UINT cidl, PCUITEMID_CHILD_ARRAY apidl,
                           IDataObject* pdtInner, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pdtInner != nullptr || (cidl > 0 && (apidl == nullptr || pidlFolder == nullptr)))
    return E_INVALIDARG;
  ComPtr<IDataObject> data;
  // Attach takes over the new object's reference without adding one, so each early return below
  // destroys the object.
  data.Attach(new (std::nothrow) HeldDataObject);
  if (!data) return E_OUTOFMEMORY;
  if (pidlFolder != nullptr) {
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = MakeIdListArray(pidlFolder, cidl, apidl);
    if (medium.hGlobal == nullptr) return E_OUTOFMEMORY;
    FORMATETC format = platform::ContentFormat(
        static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_SHELLIDLIST)), TYMED_HGLOBAL);
    // TRUE gives the block to the object; only when SetData fails is it still ours to release.
    HRESULT hr = data->SetData(&format, &medium, TRUE);
    if (FAILED(hr)) {
      ReleaseStgMedium(&medium);
      return hr;
    }
  }
  // Adds the caller's reference before `data` drops its own. If riid is not supported, the object
  // goes away with `data`.
  return data->QueryInterface(riid, ppv);
}

namespace platform {

HRESULT SetGlobalData(IDataObject* data, CLIPFORMAT format, const void* bytes, SIZE_T size) {
  STGMEDIUM medium{};
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = GlobalCopyOf(bytes, size);
  if (medium.hGlobal == nullptr) return E_OUTOFMEMORY;
  FORMATETC wanted = ContentFormat(format, TYMED_HGLOBAL);
  HRESULT hr = data->SetData(&wanted, &medium, TRUE);
  // A failed SetData has not taken the block over, so it is freed here.
  if (FAILED(hr)) ReleaseStgMedium(&medium);
  return hr;
}

HRESULT GetDwordData(IDataObject* data, CLIPFORMAT format, DWORD* value) {
  FORMATETC wanted = ContentFormat(format, TYMED_HGLOBAL);
  STGMEDIUM medium{};
  HRESULT hr = data->GetData(&wanted, &medium);
  if (FAILED(hr)) return hr;
  const void* bytes = medium.tymed == TYMED_HGLOBAL ? GlobalLock(medium.hGlobal) : nullptr;
  // A longer block is accepted and its first four bytes are used; on failure *value is left as it
  // was.
  hr = bytes != nullptr && GlobalSize(medium.hGlobal) >= sizeof(DWORD) ? S_OK : E_UNEXPECTED;
  if (SUCCEEDED(hr)) std::memcpy(value, bytes, sizeof(DWORD));
  // Unlocked only if the lock succeeded, and before the release frees the block.
  if (bytes != nullptr) GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return hr;
}

}  // namespace platform
