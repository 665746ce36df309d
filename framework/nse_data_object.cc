// The framework's data object: the held formats, the descriptors and contents of the items,
// and the outcome report.
#include "framework/nse_data_object.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "framework/hresult_guard.h"
#include "platform/window.h"

namespace {

CLIPFORMAT Registered(LPCWSTR name) {
  return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

bool IsOutcomeFormat(CLIPFORMAT format) {
  static const CLIPFORMAT performed = Registered(CFSTR_PERFORMEDDROPEFFECT);
  static const CLIPFORMAT logical = Registered(CFSTR_LOGICALPERFORMEDDROPEFFECT);
  static const CLIPFORMAT succeeded = Registered(CFSTR_PASTESUCCEEDED);
  return format == performed || format == logical || format == succeeded;
}

// The objects whose outcome a timer will report, by the timer's id; each holds a reference.
struct PendingOutcomes {
  std::mutex lock;
  std::map<UINT_PTR, CNSEDataObject*> by_timer;
};

PendingOutcomes& Pending() {
  static PendingOutcomes pending;
  return pending;
}

// The name a descriptor carries, when it is one path component.
std::optional<std::u16string> OneComponent(const FILEDESCRIPTORW& descriptor) {
  const WCHAR* name = descriptor.cFileName;
  std::u16string text(name, std::find(name, name + MAX_PATH, u'\0'));
  if (text.size() == MAX_PATH) return std::nullopt;  // no terminator
  if (text.empty() || text == u"." || text == u".." ||
      text.find_first_of(u"\\/:") != std::u16string::npos)
    return std::nullopt;
  return text;
}

// The children of a folder as a descriptor walk lists them: folders and others, in order,
// each with the reference the enumeration gave it.
std::vector<std::unique_ptr<CNSEItem>> ChildrenOf(CNSEFolder& folder) {
  CGetChildrenEventArgs args;
  args.Flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
  BOOL listed = folder.GetChildren(args);
  std::vector<std::unique_ptr<CNSEItem>> children;
  for (void* child : args.Children) {
    std::unique_ptr<CNSEItem> item(static_cast<CNSEItem*>(child));
    if (listed && item) {
      item->SetParent(&folder);
      children.push_back(std::move(item));
    }
  }
  return children;
}

// The descriptors of `items` in their order, none for an item that answers FALSE. Each answer
// may be a call of the service, so a long list is asked from several threads at once; an
// exception of any of them is thrown here once all have stopped.
std::vector<std::optional<FILEDESCRIPTORW>> Describe(const std::vector<CNSEItem*>& items) {
  constexpr size_t kMostThreads = 8;
  constexpr size_t kItemsPerThread = 4;
  std::vector<std::optional<FILEDESCRIPTORW>> records(items.size());
  std::atomic<size_t> next = 0;
  std::mutex failure_lock;
  std::exception_ptr failure;
  const auto describe = [&] {
    try {
      for (size_t i; (i = next++) < items.size();) {
        FILEDESCRIPTORW record{};
        if (items[i]->GetFileDescriptor(&record)) records[i] = record;
      }
    } catch (...) {
      next = items.size();
      std::lock_guard lock(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    const size_t threads = std::min(kMostThreads, items.size() / kItemsPerThread);
    try {
      for (size_t t = 1; t < threads; ++t) helpers.emplace_back(describe);
    } catch (const std::system_error&) {
      // No more threads to be had: those there are do the rest.
    }
    describe();
  }
  if (failure) std::rethrow_exception(failure);
  return records;
}

}  // namespace

HRESULT CNSEDataObject::Create(CNSEFolder* folder, std::vector<std::unique_ptr<CNSEItem>> items,
                               Origin origin, CNSEDataObject** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (folder == nullptr) return E_INVALIDARG;
  return GuardedCall([&] {
    std::unique_ptr<ITEMIDLIST> folder_list = folder->GetAbsoluteIDList();
    std::vector<std::unique_ptr<ITEMIDLIST>> ids;
    std::vector<PCUITEMID_CHILD> children;
    for (const std::unique_ptr<CNSEItem>& item : items) {
      ids.push_back(item ? item->GetItemID() : nullptr);
      if (!ids.back()) return E_INVALIDARG;
      children.push_back(ids.back().get());
    }
    if (!folder_list) return E_INVALIDARG;
    ComPtr<IDataObject> held;
    HRESULT hr =
        SHCreateDataObject(folder_list.get(), static_cast<UINT>(children.size()), children.data(),
                           nullptr, IID_PPV_ARGS(held.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return hr;
    ComPtr<CNSEDataObject> data;
    data.Attach(new CNSEDataObject(folder, std::move(items), origin, std::move(held)));

    CInitDataObjectEventArgs args;
    args.DataObject = data.Get();
    args.Folder = folder;
    for (const std::unique_ptr<CNSEItem>& item : data->items_) args.Items.AddTail(item.get());
    folder->InitDataObject(args);
    *out = data.Detach();
    return S_OK;
  });
}

CNSEDataObject* CNSEDataObject::FromDataObject(IDataObject* data) {
  if (data == nullptr) return nullptr;
  void* own = nullptr;
  if (FAILED(data->QueryInterface(IID_CNSEDataObject, &own))) return nullptr;
  auto* object = static_cast<CNSEDataObject*>(own);
  object->Release();  // the caller holds `data`, which is this object
  return object;
}

CNSEDataObject::CNSEDataObject(CNSEFolder* folder, std::vector<std::unique_ptr<CNSEItem>> items,
                               Origin origin, ComPtr<IDataObject> held)
    : folder_(folder),
      items_(std::move(items)),
      origin_(origin),
      held_(std::move(held)),
      descriptor_format_(Registered(CFSTR_FILEDESCRIPTORW)),
      contents_format_(Registered(CFSTR_FILECONTENTS)) {
  folder_->InternalAddRef();
}

CNSEDataObject::~CNSEDataObject() {
  folder_->InternalRelease();
}

HRESULT CNSEDataObject::SetGlobalData(CLIPFORMAT format, const void* bytes, SIZE_T size) {
  return platform::SetGlobalData(held_.Get(), format, bytes, size);
}

void CNSEDataObject::OfferFileContents() {
  std::lock_guard lock(lock_);
  contents_offered_ = true;
}

// IUnknown

HRESULT CNSEDataObject::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDataObject) {
    *ppv = static_cast<IDataObject*>(this);
  } else if (riid == IID_IAsyncOperation) {
    *ppv = static_cast<IAsyncOperation*>(this);
  } else if (riid == IID_CNSEDataObject) {
    *ppv = this;
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// IDataObject

HRESULT CNSEDataObject::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) {
  if (pmedium == nullptr) return E_POINTER;
  *pmedium = {};
  if (pformatetcIn == nullptr) return E_INVALIDARG;
  const FORMATETC& wanted = *pformatetcIn;
  bool offered = false;
  {
    std::lock_guard lock(lock_);
    offered = contents_offered_;
  }
  if (offered && wanted.cfFormat == descriptor_format_) {
    if ((wanted.tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    return GuardedCall([&] { return GetDescriptors(pmedium); });
  }
  if (offered && wanted.cfFormat == contents_format_) {
    if ((wanted.tymed & TYMED_ISTREAM) == 0) return DV_E_TYMED;
    return GuardedCall([&] { return GetContents(wanted.lindex, pmedium); });
  }
  return held_->GetData(pformatetcIn, pmedium);
}

HRESULT CNSEDataObject::QueryGetData(FORMATETC* pformatetc) {
  if (pformatetc == nullptr) return E_INVALIDARG;
  {
    std::lock_guard lock(lock_);
    if (contents_offered_ && pformatetc->cfFormat == descriptor_format_)
      return (pformatetc->tymed & TYMED_HGLOBAL) != 0 ? S_OK : DV_E_TYMED;
    if (contents_offered_ && pformatetc->cfFormat == contents_format_)
      return (pformatetc->tymed & TYMED_ISTREAM) != 0 ? S_OK : DV_E_TYMED;
  }
  return held_->QueryGetData(pformatetc);
}

HRESULT CNSEDataObject::GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) {
  return held_->GetCanonicalFormatEtc(pformatectIn, pformatetcOut);
}

HRESULT CNSEDataObject::SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) {
  HRESULT hr = held_->SetData(pformatetc, pmedium, fRelease);
  if (SUCCEEDED(hr) && IsOutcomeFormat(pformatetc->cfFormat)) {
    std::lock_guard lock(lock_);
    if (!in_operation_) ScheduleOutcome();
  }
  return hr;
}

HRESULT CNSEDataObject::EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) {
  if (ppenumFormatEtc == nullptr) return E_INVALIDARG;
  *ppenumFormatEtc = nullptr;
  if (dwDirection != DATADIR_GET) return E_NOTIMPL;
  return GuardedCall([&] {
    ComPtr<IEnumFORMATETC> held;
    HRESULT hr = held_->EnumFormatEtc(DATADIR_GET, held.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    std::vector<FORMATETC> formats;
    for (FORMATETC format; held->Next(1, &format, nullptr) == S_OK;) formats.push_back(format);
    std::lock_guard lock(lock_);
    if (contents_offered_) {
      formats.push_back(platform::ContentFormat(descriptor_format_, TYMED_HGLOBAL));
      formats.push_back(platform::ContentFormat(contents_format_, TYMED_ISTREAM));
    }
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(),
                                 ppenumFormatEtc);
  });
}

// IAsyncOperation

HRESULT CNSEDataObject::SetAsyncMode(BOOL fDoOpAsync) {
  std::lock_guard lock(lock_);
  async_mode_ = fDoOpAsync;
  return S_OK;
}

HRESULT CNSEDataObject::GetAsyncMode(BOOL* pfIsOpAsync) {
  if (pfIsOpAsync == nullptr) return E_INVALIDARG;
  std::lock_guard lock(lock_);
  *pfIsOpAsync = async_mode_;
  return S_OK;
}

HRESULT CNSEDataObject::StartOperation(IBindCtx*) {
  std::lock_guard lock(lock_);
  in_operation_ = true;
  return S_OK;
}

HRESULT CNSEDataObject::InOperation(BOOL* pfInAsyncOp) {
  if (pfInAsyncOp == nullptr) return E_INVALIDARG;
  std::lock_guard lock(lock_);
  *pfInAsyncOp = in_operation_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT CNSEDataObject::EndOperation(HRESULT, IBindCtx*, DWORD) {
  std::lock_guard lock(lock_);
  in_operation_ = false;
  ScheduleOutcome();
  return S_OK;
}

// Descriptors and contents

const std::vector<CNSEDataObject::Descriptor>& CNSEDataObject::Descriptors() {
  if (descriptors_) return *descriptors_;
  struct Pending {
    CNSEItem* item;
    FILEDESCRIPTORW record;
    std::u16string prefix;  // the path inside the transfer of the item's folder, with "\"
    int depth;
  };
  std::vector<Descriptor> list;
  std::vector<std::unique_ptr<CNSEItem>> below;
  // A stack walked from its end, so each folder's children follow it in their order; an item
  // goes on it described, those of one folder described together.
  std::vector<Pending> stack;
  const auto push = [&](const std::vector<CNSEItem*>& items, const std::u16string& prefix,
                        int depth) {
    const std::vector<std::optional<FILEDESCRIPTORW>> records = Describe(items);
    for (size_t i = items.size(); i-- > 0;) {
      if (records[i]) stack.push_back({items[i], *records[i], prefix, depth});
    }
  };
  std::vector<CNSEItem*> top;
  for (const std::unique_ptr<CNSEItem>& item : items_) top.push_back(item.get());
  push(top, u"", 0);
  while (!stack.empty() && list.size() < kMaxDescriptors) {
    Pending next = std::move(stack.back());
    stack.pop_back();
    std::optional<std::u16string> name = OneComponent(next.record);
    if (!name) continue;
    const std::u16string path = next.prefix + *name;
    if (path.size() >= MAX_PATH) continue;
    std::memcpy(next.record.cFileName, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    list.push_back({next.record, next.item});

    auto* folder = dynamic_cast<CNSEFolder*>(next.item);
    if ((next.record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || folder == nullptr ||
        next.depth >= kMaxDepth)
      continue;
    std::vector<std::unique_ptr<CNSEItem>> children = ChildrenOf(*folder);
    // No more of them can be listed than the list has room for.
    children.resize(std::min(children.size(), kMaxDescriptors - list.size()));
    std::vector<CNSEItem*> described;
    for (const std::unique_ptr<CNSEItem>& child : children) described.push_back(child.get());
    push(described, path + u"\\", next.depth + 1);
    std::move(children.begin(), children.end(), std::back_inserter(below));
  }
  items_below_ = std::move(below);
  descriptors_ = std::move(list);
  return *descriptors_;
}

HRESULT CNSEDataObject::GetDescriptors(STGMEDIUM* medium) {
  std::lock_guard lock(lock_);
  const std::vector<Descriptor>& list = Descriptors();
  const SIZE_T size = sizeof(UINT) + std::max<SIZE_T>(list.size(), 1) * sizeof(FILEDESCRIPTORW);
  HGLOBAL block = GlobalAlloc(GHND, size);
  if (block == nullptr) return E_OUTOFMEMORY;
  auto* group = static_cast<FILEGROUPDESCRIPTORW*>(GlobalLock(block));
  group->cItems = static_cast<UINT>(list.size());
  for (size_t i = 0; i < list.size(); ++i) group->fgd[i] = list[i].record;
  GlobalUnlock(block);
  medium->tymed = TYMED_HGLOBAL;
  medium->hGlobal = block;
  return S_OK;
}

HRESULT CNSEDataObject::GetContents(LONG index, STGMEDIUM* medium) {
  CNSEItem* item = nullptr;
  {
    std::lock_guard lock(lock_);
    const std::vector<Descriptor>& list = Descriptors();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return DV_E_FORMATETC;
    item = list[index].item;
  }
  // The list and its items stay as they are for the object's life, so several consumers may
  // open contents at once.
  IStream* stream = item->GetStream();
  if (stream == nullptr) return E_ABORT;
  medium->tymed = TYMED_ISTREAM;
  medium->pstm = stream;
  return S_OK;
}

// The outcome

void CNSEDataObject::ScheduleOutcome() {
  PendingOutcomes& pending = Pending();
  std::lock_guard lock(pending.lock);
  if (outcome_timer_ != 0) {
    KillTimer(nullptr, outcome_timer_);
    pending.by_timer.erase(outcome_timer_);
  } else {
    AddRef();  // for the report
  }
  outcome_timer_ = SetTimer(nullptr, 0, kOutcomeDelayMs, &CNSEDataObject::ReportOutcome);
  pending.by_timer.emplace(outcome_timer_, this);
}

void CNSEDataObject::ReportOutcome(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  CNSEDataObject* data = nullptr;
  {
    PendingOutcomes& pending = Pending();
    std::lock_guard lock(pending.lock);
    auto found = pending.by_timer.find(timer);
    if (found == pending.by_timer.end()) return;
    data = found->second;
    pending.by_timer.erase(found);
  }
  {
    std::lock_guard lock(data->lock_);
    data->outcome_timer_ = 0;
  }
  CNSEDragEventArgs args;
  args.DataObject = data;
  GuardedCall([&] {
    data->folder_->OnExternalDrop(args);
    return S_OK;
  });
  data->Release();
}
