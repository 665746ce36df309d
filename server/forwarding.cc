#include "server/forwarding.h"

#include "folder/folder.h"
#include "platform/foreground.h"
#include "server/server_instance.h"

namespace RuvuvOdorazazavOD::Server {

namespace {

template <typename Call>
InvokeResult Forward(const Call& call) {
  const IServer* server = ServerInstance.get();
  if (!server) return E_UNEXPECTED;
  return call(*server);
}

// For calls during which the service may open windows of its own.
template <typename Call>
InvokeResult ForwardInForeground(const Call& call) {
  AllowSetForegroundWindow(ASFW_ANY);
  return Forward(call);
}

}  // namespace

InvokeResult GetWorkspaceLocation(const GUID& data_source, const OwnedIDList& root,
                                  std::u16string& location) {
  return Forward([&](const IServer& server) {
    return server.GetWorkspaceLocation(data_source, root, location);
  });
}

InvokeResult GetChildren(const OwnedIDList& folder, DWORD flags, HWND owner,
                         std::vector<ITEMDATA>& children) {
  return ForwardInForeground([&](const IServer& server) {
    return server.GetChildren(COrvikTarnEZMFCFolder::guid, folder, flags, owner, children);
  });
}

InvokeResult OnNewItemPidls(const GUID& data_source, const OwnedIDLists& items) {
  return Forward([&](const IServer& server) { return server.OnNewItemPidls(data_source, items); });
}

InvokeResult CompareTo(const GUID& data_source, const OwnedIDList& item1, const OwnedIDList& item2,
                       int column, int& order) {
  return Forward([&](const IServer& server) {
    return server.CompareTo(data_source, item1, item2, column, order);
  });
}

InvokeResult OnChangeName(const GUID& data_source, const OwnedIDList& item, HWND owner,
                          LPCWSTR new_name, std::unique_ptr<ITEMDATA>& changed) {
  return ForwardInForeground([&](const IServer& server) {
    return server.OnChangeName(data_source, item, owner, new_name, changed);
  });
}

InvokeResult OnCommand(const std::u16string& command, const GUID& data_source,
                       const OwnedIDList& folder, const OwnedIDLists& children, HWND owner,
                       bool& handled) {
  return ForwardInForeground([&](const IServer& server) {
    return server.OnCommand(command, data_source, folder, children, owner, handled);
  });
}

InvokeResult GetMenuItems(const GUID& data_source, const OwnedIDList& folder,
                          const OwnedIDLists& children, UINT flags, int index, int max_menu_items,
                          IServer::GetMenuItemsResult& result) {
  return Forward([&](const IServer& server) {
    return server.GetMenuItems(data_source, folder, children, flags, index, max_menu_items, result);
  });
}

InvokeResult OnExecuteMenuItem(const GUID& data_source, const OwnedIDList& folder,
                               const IServer::GetMenuItemsMenu& item, const OwnedIDLists& children,
                               HWND owner, const std::vector<BYTE>& context,
                               IServer::OnExecuteMenuItemResult& result) {
  return ForwardInForeground([&](const IServer& server) {
    return server.OnExecuteMenuItem(data_source, folder, item, children, owner, context, result);
  });
}

InvokeResult HasThumbnailProvider(const GUID& data_source, bool& has) {
  return Forward(
      [&](const IServer& server) { return server.HasThumbnailProvider(data_source, has); });
}

InvokeResult GetThumbnail(const GUID& data_source, const OwnedIDList& item, UINT cx,
                          IServer::GetThumbnailResult& result) {
  return Forward(
      [&](const IServer& server) { return server.GetThumbnail(data_source, item, cx, result); });
}

InvokeResult GetShellColumns(const GUID& data_source,
                             std::vector<IServer::GetShellColumnsResult>& columns) {
  return Forward(
      [&](const IServer& server) { return server.GetShellColumns(data_source, columns); });
}

InvokeResult GetColumnValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                             const std::vector<PCUITEMID_CHILD>& children,
                             const std::vector<std::pair<PROPERTYKEY, std::u16string>>& keys,
                             std::vector<IServer::GetPropertiesResult>& values) {
  return Forward([&](const IServer& server) {
    return server.GetColumnValues(data_source, folder, children, keys, values);
  });
}

InvokeResult DragEnter(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                       const IServer::DragEventArgs& args, DWORD& effect) {
  return Forward([&](const IServer& server) {
    return server.DragEnter(data_source, folder, child, args, effect);
  });
}

InvokeResult DragOver(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                      const IServer::DragEventArgs& args, DWORD& effect) {
  return Forward([&](const IServer& server) {
    return server.DragOver(data_source, folder, child, args, effect);
  });
}

InvokeResult DragDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                      const IServer::DragEventArgs& args) {
  return Forward(
      [&](const IServer& server) { return server.DragDrop(data_source, folder, child, args); });
}

InvokeResult InitDataObject(const GUID& data_source, const OwnedIDList& folder,
                            const OwnedIDLists& children, IServer::ShellDataObject& data) {
  return Forward([&](const IServer& server) {
    return server.InitDataObject(data_source, folder, children, data);
  });
}

InvokeResult GetStream(const GUID& data_source, const OwnedIDList& file) {
  return Forward([&](const IServer& server) { return server.GetStream(data_source, file); });
}

InvokeResult GetFileDescriptor(const GUID& data_source, const OwnedIDList& item,
                               FILEDESCRIPTORW& descriptor) {
  return Forward([&](const IServer& server) {
    return server.GetFileDescriptor(data_source, item, descriptor);
  });
}

InvokeResult OnExternalDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, bool delete_source,
                            const IServer::ShellDataObject& data) {
  return Forward([&](const IServer& server) {
    return server.OnExternalDrop(data_source, folder, delete_source, data);
  });
}

InvokeResult GetChildFromDisplayName(const GUID& data_source, const OwnedIDList& folder,
                                     const std::u16string& display_name, bool assume_existing_file,
                                     HWND owner, ITEMDATA& item) {
  return ForwardInForeground([&](const IServer& server) {
    return server.GetChildFromDisplayName(data_source, folder, display_name, assume_existing_file,
                                          owner, item);
  });
}

InvokeResult PrepareToOpenFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                               const std::u16string& file_name) {
  return Forward([&](const IServer& server) {
    return server.PrepareToOpenFile(data_source, folder, file_name);
  });
}

InvokeResult PrepareToSaveFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                               const std::u16string& file_name, HWND owner, bool& result) {
  return Forward([&](const IServer& server) {
    return server.PrepareToSaveFile(data_source, folder, file_name, owner, result);
  });
}

InvokeResult GetOpenDialogWordList(const GUID& data_source, std::vector<std::u16string>& words) {
  return Forward(
      [&](const IServer& server) { return server.GetOpenDialogWordList(data_source, words); });
}

InvokeResult GetSaveDialogWordList(const GUID& data_source, std::vector<std::u16string>& words) {
  return Forward(
      [&](const IServer& server) { return server.GetSaveDialogWordList(data_source, words); });
}

InvokeResult GetLocalizedNSEString(int string_id, std::u16string& text) {
  return Forward(
      [&](const IServer& server) { return server.GetLocalizedNSEString(string_id, text); });
}

InvokeResult GetToolTip(const GUID& data_source, const OwnedIDList& item, std::u16string& tip) {
  return Forward([&](const IServer& server) { return server.GetToolTip(data_source, item, tip); });
}

}  // namespace RuvuvOdorazazavOD::Server
