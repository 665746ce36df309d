// The session's data transfer: data objects asked of a folder, and drags and pastes into the
// drop target of a folder's view, as the file manager makes them.
#include "emulator/shell_session.h"

namespace emulator {
namespace {

// Where the drag enters the view, and how far each movement goes.
constexpr POINTL kEntryPoint{100, 100};
constexpr LONG kStep = 10;

ItemPath ParentOf(const ItemPath& path) {
  return ItemPath(path.begin(), path.end() - 1);
}

}  // namespace

Failure ShellSession::DataObjectOf(const std::vector<ItemPath>& items, ComPtr<IDataObject>& data) {
  data.Reset();
  if (items.empty() || items.front().empty())
    return Failure(E_INVALIDARG, u"no items below the namespace root to transfer");
  const ItemPath folder_path = ParentOf(items.front());
  ComPtr<IShellFolder> folder;
  Failure failure = OpenFolder(folder_path, folder);
  if (failure) return failure;
  std::vector<std::unique_ptr<ITEMIDLIST>> ids;
  std::vector<PCUITEMID_CHILD> children;
  for (const ItemPath& item : items) {
    if (item.empty() || ParentOf(item) != folder_path)
      return Failure(E_INVALIDARG, FormatItemPath(item) + u" is not in " +
                                       FormatItemPath(folder_path) + u" with the others");
    std::unique_ptr<ITEMIDLIST> child;
    failure = FindChild(folder.Get(), folder_path, item.back(), child);
    if (failure) return failure;
    children.push_back(child.get());
    ids.push_back(std::move(child));
  }
  HRESULT hr = folder->GetUIObjectOf(frame_, static_cast<UINT>(children.size()), children.data(),
                                     IID_IDataObject, nullptr,
                                     reinterpret_cast<void**>(data.ReleaseAndGetAddressOf()));
  if (FAILED(hr))
    return Failure(hr, u"the data object of " + FormatItemPath(items.front()) + u" failed",
                   "IShellFolder::GetUIObjectOf");
  return {};
}

Failure ShellSession::DropTargetOf(const ItemPath& path, ComPtr<IDropTarget>& target) {
  ComPtr<IShellFolder> folder;
  Failure failure = OpenFolder(path, folder);
  if (failure) return failure;
  HRESULT hr = folder->CreateViewObject(frame_, IID_IDropTarget,
                                        reinterpret_cast<void**>(target.ReleaseAndGetAddressOf()));
  if (FAILED(hr))
    return Failure(hr, FormatItemPath(path) + u" takes no drops", "IShellFolder::CreateViewObject");
  return {};
}

Failure ShellSession::DragInto(const ItemPath& path, IDataObject* data, DWORD keys, int movements,
                               DWORD& effect) {
  effect = DROPEFFECT_NONE;
  ComPtr<IDropTarget> target;
  Failure failure = DropTargetOf(path, target);
  if (failure) return failure;
  HRESULT hr = RegisterDragDrop(frame_, target.Get());
  if (FAILED(hr)) return Failure(hr, u"the frame window takes no drop target", "RegisterDragDrop");
  // In with the button down, across the view, and released where it went.
  std::vector<platform::DragMovement> path_taken;
  for (int i = 0; i <= movements; ++i)
    path_taken.push_back({frame_, {kEntryPoint.x + i * kStep, kEntryPoint.y}, MK_LBUTTON | keys});
  path_taken.push_back({frame_, path_taken.back().point, keys});
  platform::SetDragInput(std::move(path_taken));
  ComPtr<IDropSource> source;
  source.Attach(platform::CreateLeftButtonDropSource());
  hr = source ? DoDragDrop(data, source.Get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect)
              : E_OUTOFMEMORY;
  RevokeDragDrop(frame_);
  if (FAILED(hr))
    return Failure(hr, u"the drag into " + FormatItemPath(path) + u" failed", "DoDragDrop");
  return {};
}

Failure ShellSession::DropEffect(const ItemPath& path, IDataObject* data, DWORD& effect) {
  effect = DROPEFFECT_NONE;
  ComPtr<IDropTarget> target;
  Failure failure = DropTargetOf(path, target);
  if (failure) return failure;
  constexpr DWORD kAllowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  DWORD answer = kAllowed;
  HRESULT hr = target->DragEnter(data, MK_LBUTTON, kEntryPoint, &answer);
  if (SUCCEEDED(hr)) {
    answer = kAllowed;
    hr = target->DragOver(MK_LBUTTON, {kEntryPoint.x + kStep, kEntryPoint.y}, &answer);
  }
  target->DragLeave();
  if (FAILED(hr))
    return Failure(hr, u"the drag over " + FormatItemPath(path) + u" failed",
                   "IDropTarget::DragOver");
  effect = answer & kAllowed;
  return {};
}

Failure ShellSession::PasteInto(const ItemPath& path, IDataObject* data, DWORD& effect) {
  const DWORD allowed = effect;
  effect = DROPEFFECT_NONE;
  ComPtr<IDropTarget> target;
  Failure failure = DropTargetOf(path, target);
  if (failure) return failure;
  DWORD answer = allowed;
  HRESULT hr = target->DragEnter(data, 0, kEntryPoint, &answer);
  if (SUCCEEDED(hr) && answer != DROPEFFECT_NONE) {
    answer = allowed;
    hr = target->Drop(data, 0, kEntryPoint, &answer);
  } else {
    target->DragLeave();
  }
  if (FAILED(hr))
    return Failure(hr, u"the paste into " + FormatItemPath(path) + u" failed", "IDropTarget::Drop");
  effect = answer & allowed;
  return {};
}

}  // namespace emulator
