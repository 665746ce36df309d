#include "framework/nse_folder.h"

#include <new>

#include "framework/exceptions.h"
#include "framework/item_id.h"
#include "platform/errors.h"

IMPLEMENT_DYNAMIC(CNSEFolder, CNSEItem)

HRESULT CNSEFolder::InitializeRoot(PCIDLIST_ABSOLUTE absolute) {
  if (!absolute) return E_INVALIDARG;
  std::unique_ptr<ITEMIDLIST> copy(ILClone(absolute));
  if (!copy) return E_OUTOFMEMORY;
  root_id_list_ = std::move(copy);
  return S_OK;
}

std::unique_ptr<CNSEItem> CNSEFolder::ChildFromItemID(std::span<const BYTE> id) {
  const std::optional<std::span<const BYTE>> payload = UnwrapItemPayload(id);
  if (!payload) return nullptr;
  std::unique_ptr<CNSEItem> child;
  try {
    CArchive archive(*payload);
    child.reset(DeserializeChild(archive));
  } catch (const CException&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (child) child->SetParent(this);
  return child;
}

void CNSEFolder::OnSelectionChanged() {}

CNSEItem* CNSEFolder::GetChildFromDisplayName(CGetChildFromDisplayNameEventArgs&) {
  return nullptr;
}

void CNSEFolder::OnViewInitialized() {}

BOOL CNSEFolder::GetChildren(CGetChildrenEventArgs&) {
  return TRUE;
}

CNSEItem* CNSEFolder::DeserializeChild(CArchive&) {
  return nullptr;
}

BOOL CNSEFolder::GetColumn(CShellColumn&, int) {
  return FALSE;
}

void CNSEFolder::GetCLSID(GUID* clsid) {
  if (clsid) *clsid = GUID_NULL;
}

HRESULT CNSEFolder::GetClassID(GUID* clsid) {
  if (!clsid) return E_POINTER;
  GetCLSID(clsid);
  return S_OK;
}

void CNSEFolder::OnCommonDialogOKButtonClicked(CCommonDialogOKButtonClickedEventArgs&) {}

void CNSEFolder::GetExtensionTargetInfo(CExtensionTargetInfo&) {}

ViewStyle CNSEFolder::GetDefaultViewStyle() {
  return FVM_AUTO;
}
