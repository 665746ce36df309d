// Cut, copy and paste through the clipboard.
#include "framework/clipboard_commands.h"

#include "framework/hresult_guard.h"
#include "framework/nse_data_object.h"
#include "platform/clipboard.h"

namespace {

CLIPFORMAT Registered(LPCWSTR name) {
  return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

constexpr WCHAR kWithinNamespaceFormat[] = u"WithinNSE_MFC";

}  // namespace

HRESULT CutOrCopyToClipboard(CNSEFolder* folder, std::vector<std::unique_ptr<CNSEItem>> items,
                             bool cut) {
  ComPtr<CNSEDataObject> data;
  HRESULT hr =
      CNSEDataObject::Create(folder, std::move(items), CNSEDataObject::Origin::kClipboardCommand,
                             data.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  const DWORD effect = cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY | DROPEFFECT_LINK;
  hr = data->SetGlobalData(Registered(CFSTR_PREFERREDDROPEFFECT), &effect, sizeof effect);
  if (FAILED(hr)) return hr;
  return OleSetClipboard(data.Get());
}

HRESULT PasteFromClipboard(CNSEFolder* folder, const std::vector<CNSEItem*>& selected, HWND owner) {
  if (folder == nullptr) return E_INVALIDARG;
  CNSEFolder* target = folder;
  if (selected.size() == 1) {
    target = dynamic_cast<CNSEFolder*>(selected.front());
    if (target == nullptr) return S_OK;  // a file takes no paste
  }
  ComPtr<IDataObject> data;
  HRESULT hr = OleGetClipboard(data.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  DWORD effect = DROPEFFECT_NONE;
  if (FAILED(platform::GetDwordData(data.Get(), Registered(CFSTR_PREFERREDDROPEFFECT), &effect)) ||
      effect == DROPEFFECT_NONE)
    return S_OK;
  const DWORD within = 1;
  platform::SetGlobalData(data.Get(), Registered(kWithinNamespaceFormat), &within, sizeof within);

  CNSEDragEventArgs args;
  args.AllowedEffects = effect;
  args.DataObject = data.Get();
  args.Effect = effect;
  args.Window = owner;
  return GuardedCall([&] {
    target->DragEnter(args);
    target->DragDrop(args);
    return S_OK;
  });
}
