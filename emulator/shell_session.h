// The namespace session of a loaded module: it plays the shell towards the namespace's root
// folder and answers the commands from what the platform's shell interfaces say.
//
// The root is created from the module's class factory and given the absolute ID list that the
// shell gives a namespace junction on the desktop. A path is walked from there one display
// name at a time (EnumObjects, GetDisplayNameOf, BindToObject); a folder is listed through its
// view (CreateViewObject, IShellView::CreateViewWindow), which shows what Explorer would show,
// including the empty text. Calls come from one thread, which owns the session's frame window.
#pragma once

#include <memory>
#include <vector>

#include "emulator/item_decoder.h"
#include "emulator/module_loader.h"
#include "emulator/namespace_session.h"
#include "platform/com.h"
#include "platform/drag_drop.h"
#include "platform/shell_folder.h"
#include "platform/window.h"

namespace emulator {

class ShellSession : public NamespaceSession {
 public:
  // Creates the root folder of namespace `clsid` from `module` and initialises it with
  // JunctionIdList(clsid). `session` is reset on entry and set on success; a failure names the
  // step that failed.
  static Failure Open(const LoadedModule& module, const GUID& clsid,
                      std::unique_ptr<ShellSession>& session);

  // A session over a root folder that was already initialised.
  ShellSession(ComPtr<IShellFolder> root, ItemDecoder decoder);
  ~ShellSession() override;
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  Failure List(const ItemPath& path, Listing& listing) override;
  Failure Describe(const ItemPath& path, ItemDetails& details) override;
  // Walks to `path` once, then descends through the folders' own objects, as a shell's tree
  // of folders does.
  Failure WalkTree(const ItemPath& path, unsigned levels, const std::atomic<bool>* interrupted,
                   TreeVisitor& visitor) override;
  // Data transfer (shell_session_transfer.cc): the folder's GetUIObjectOf for IDataObject, and
  // the drop target of its view (CreateViewObject) registered for the frame window.
  Failure DataObjectOf(const std::vector<ItemPath>& items, ComPtr<IDataObject>& data) override;
  Failure DragInto(const ItemPath& path, IDataObject* data, DWORD keys, int movements,
                   DWORD& effect) override;
  Failure PasteInto(const ItemPath& path, IDataObject* data, DWORD& effect) override;
  // What the view of the folder at `path` would do with `data` dragged over it with the left
  // button: entered, moved over once and left, as a drag that has not been released yet.
  // `effect` is the answer of its last move (DROPEFFECT_NONE: it would refuse the drop).
  Failure DropEffect(const ItemPath& path, IDataObject* data, DWORD& effect);

  // The folder `path` names, bound from the root.
  Failure OpenFolder(const ItemPath& path, ComPtr<IShellFolder>& folder);
  // The ID of the child of `folder` (at `folder_path`) that the typed `name` names: the child of
  // exactly that in-folder name, else the one child whose name differs from it only in case.
  Failure FindChild(IShellFolder* folder, const ItemPath& folder_path, const std::u16string& name,
                    std::unique_ptr<ITEMIDLIST>& child);
  using ChildIds = std::vector<std::unique_ptr<ITEMIDLIST>>;
  // Opens a view of `folder` (at `path`), reads what it holds into `listing` (and the items'
  // IDs into `ids` in the same order, when given) and closes it; once more when the folder
  // showed no items (see List).
  Failure ListFolder(IShellFolder* folder, const ItemPath& path, Listing& listing, ChildIds* ids);
  // The owner window of views and enumerations, and the decoder of the module's item IDs.
  HWND frame() const { return frame_; }
  const ItemDecoder& decoder() const { return decoder_; }

 private:
  // The drop target of the view of the folder at `path`.
  Failure DropTargetOf(const ItemPath& path, ComPtr<IDropTarget>& target);
  // ListFolder's one reading of the view.
  Failure ReadView(IShellFolder* folder, const ItemPath& path, Listing& listing, ChildIds* ids);
  Failure TreeBelow(IShellFolder* folder, const ItemPath& path, unsigned levels,
                    const std::atomic<bool>* interrupted, TreeVisitor& visitor);

  ComPtr<IShellFolder> root_;
  ItemDecoder decoder_;
  HWND frame_;  // the owner window of views and enumerations, as a shell's browser window
};

// The absolute ID list the shell gives a namespace junction on the desktop: one 20-byte
// regitem (cb 0x14, type 0x1F, a sort byte, the class id) and the terminator. Null when memory
// runs out.
std::unique_ptr<ITEMIDLIST> JunctionIdList(const GUID& clsid);

}  // namespace emulator
