#include "columns/item_context.h"

#include <new>

#include "file/file.h"
#include "folder/folder.h"
#include "platform/debug_output.h"

namespace RuvuvOdorazazavOD {

HRESULT GetItemContext(CNSEItem& item, ItemContext& context) {
  HRESULT hr = COrvikTarnEZMFCFolder::GetDataSourceId(item, context.data_source);
  if (FAILED(hr)) return hr;
  const std::unique_ptr<CNSEFolder> parent = item.GetParent();
  if (!parent) return E_POINTER;
  if (dynamic_cast<COrvikTarnEZMFCFolder*>(parent.get()) == nullptr) return E_INVALIDARG;
  context.parent = parent->GetAbsoluteIDList();
  if (!context.parent) return E_INVALIDARG;

  const auto* file = dynamic_cast<const COrvikTarnEZMFCFile*>(&item);
  const auto* folder = dynamic_cast<const COrvikTarnEZMFCFolder*>(&item);
  if (file == nullptr && folder == nullptr) return E_FAIL;
  context.child = item.GetItemID();
  if (!context.child) return E_FAIL;
  try {
    context.data = file != nullptr ? file->GetItemData() : folder->GetItemData();
  } catch (const std::bad_alloc&) {
    OutputDebugStringW(u"FVITEMID::GetItem() FAILED\n");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT SetTextValue(VARIANT& out, std::u16string_view text) {
  BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (copy == nullptr) return E_OUTOFMEMORY;
  out.vt = VT_BSTR;
  out.bstrVal = copy;
  return S_OK;
}

}  // namespace RuvuvOdorazazavOD
