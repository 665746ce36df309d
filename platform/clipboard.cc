// The process's clipboard.
#include "platform/clipboard.h"

#include <mutex>
#include <utility>

namespace {

// The mutex guards the pointer, and a null pointer is the empty clipboard. Rendering data and
// releasing an object happen outside it, since either runs the object's own code.
struct Clipboard {
  std::mutex lock;
  ComPtr<IDataObject> data;
};

Clipboard& TheClipboard() {
  static Clipboard clipboard;
  return clipboard;
}

HRESULT EmptyDataObject(ComPtr<IDataObject>* data) {
  return SHCreateDataObject(nullptr, 0, nullptr, nullptr,
                            IID_PPV_ARGS(data->ReleaseAndGetAddressOf()));
}

// Copies every whole-content format `from` gives into `to`.
HRESULT CopyFormats(IDataObject* from, IDataObject* to) {
  ComPtr<IEnumFORMATETC> formats;
  HRESULT hr = from->EnumFormatEtc(DATADIR_GET, formats.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  FORMATETC format;
  while (formats->Next(1, &format, nullptr) == S_OK) {
    if (format.lindex != -1) continue;
    // Keeps only the media that can be copied: 7 (HGLOBAL, FILE, ISTREAM) becomes 5, and FILE
    // alone becomes 0 and is skipped below.
    format.tymed &= TYMED_HGLOBAL | TYMED_ISTREAM;
    STGMEDIUM medium{};
    if (format.tymed == 0 || FAILED(from->GetData(&format, &medium))) continue;
    // GetData chose one medium of those offered; the format stored must name that one.
    format.tymed = medium.tymed;
    // TRUE hands the medium to `to` on success only, so after a failure it must be released here.
    if (FAILED(to->SetData(&format, &medium, TRUE))) ReleaseStgMedium(&medium);
  }
  return S_OK;
}

}  // namespace

HRESULT OleSetClipboard(IDataObject* pDataObj) {
  ComPtr<IDataObject> replaced(pDataObj);
  Clipboard& clipboard = TheClipboard();
  {
    std::lock_guard lock(clipboard.lock);
    std::swap(clipboard.data, replaced);
  }
  return S_OK;  // the one before is released outside the lock
}

HRESULT OleGetClipboard(IDataObject** ppDataObj) {
  if (ppDataObj == nullptr) return E_INVALIDARG;
  *ppDataObj = nullptr;
  Clipboard& clipboard = TheClipboard();
  ComPtr<IDataObject> data;
  {
    std::lock_guard lock(clipboard.lock);
    // The reference is taken under the lock, so another thread replacing the object cannot free it
    // first.
    data = clipboard.data;
  }
  if (!data) {
    HRESULT hr = EmptyDataObject(&data);
    if (FAILED(hr)) return hr;
  }
  *ppDataObj = data.Detach();
  return S_OK;
}

HRESULT OleFlushClipboard() {
  Clipboard& clipboard = TheClipboard();
  ComPtr<IDataObject> source;
  {
    std::lock_guard lock(clipboard.lock);
    source = clipboard.data;
  }
  if (!source) return S_OK;
  ComPtr<IDataObject> copy;
  HRESULT hr = EmptyDataObject(&copy);
  if (SUCCEEDED(hr)) hr = CopyFormats(source.Get(), copy.Get());
  if (FAILED(hr)) return hr;
  // Declared after source and copy, so it is destroyed before them, and the last references go
  // after the unlock.
  std::lock_guard lock(clipboard.lock);
  // Only when nobody set another object meanwhile; the source is released after the lock.
  if (clipboard.data == source) std::swap(clipboard.data, copy);
  return S_OK;
}

HRESULT OleIsCurrentClipboard(IDataObject* pDataObj) {
  Clipboard& clipboard = TheClipboard();
  std::lock_guard lock(clipboard.lock);
  // Null answers S_FALSE even on an empty clipboard, where the two pointers would be equal.
  return pDataObj != nullptr && clipboard.data.Get() == pDataObj ? S_OK : S_FALSE;
}
