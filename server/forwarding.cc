#include "server/forwarding.h"

#include <utility>

#include "platform/foreground.h"
#include "server/server_instance.h"

namespace RuvuvOdorazazavOD::Server {
namespace {

// Calls `call` of the instance with `arguments`.
template <typename... Parameters, typename... Arguments>
InvokeResult Forward(InvokeResult (IServer::*call)(Parameters...) const, Arguments&&... arguments) {
  const IServer* server = ServerInstance.get();
  if (!server) return E_UNEXPECTED;
  return (server->*call)(std::forward<Arguments>(arguments)...);
}

// The same for calls during which the service may open windows of its own.
template <typename... Parameters, typename... Arguments>
InvokeResult ForwardInForeground(InvokeResult (IServer::*call)(Parameters...) const,
                                 Arguments&&... arguments) {
  AllowSetForegroundWindow(ASFW_ANY);
  return Forward(call, std::forward<Arguments>(arguments)...);
}

}  // namespace

InvokeResult GetWorkspaceLocation(const GUID& data_source, const OwnedIDList& root,
                                  std::u16string& location) {
  return Forward(&IServer::GetWorkspaceLocation, data_source, root, location);
}

InvokeResult GetChildren(const GUID& data_source, const OwnedIDList& folder, DWORD flags,
                         HWND owner, std::vector<ITEMDATA>& children) {
  return ForwardInForeground(&IServer::GetChildren, data_source, folder, flags, owner, children);
}

InvokeResult OnNewItemPidls(const GUID& data_source, const OwnedIDLists& items) {
  return Forward(&IServer::OnNewItemPidls, data_source, items);
}

InvokeResult CompareTo(const GUID& data_source, const OwnedIDList& item1, const OwnedIDList& item2,
                       int column, int& order) {
  return Forward(&IServer::CompareTo, data_source, item1, item2, column, order);
}

InvokeResult OnChangeName(const GUID& data_source, const OwnedIDList& item, HWND owner,
                          LPCWSTR new_name, std::unique_ptr<ITEMDATA>& changed) {
  return ForwardInForeground(&IServer::OnChangeName, data_source, item, owner, new_name, changed);
}

InvokeResult OnCommand(const std::u16string& command, const GUID& data_source,
                       const OwnedIDList& folder, const OwnedIDLists& children, HWND owner,
                       bool& handled) {
  return ForwardInForeground(&IServer::OnCommand, command, data_source, folder, children, owner,
                             handled);
}

InvokeResult GetMenuItems(const GUID& data_source, const OwnedIDList& folder,
                          const OwnedIDLists& children, UINT flags, int index, int max_menu_items,
                          IServer::GetMenuItemsResult& result) {
  return Forward(&IServer::GetMenuItems, data_source, folder, children, flags, index,
                 max_menu_items, result);
}

InvokeResult OnExecuteMenuItem(const GUID& data_source, const OwnedIDList& folder,
                               const IServer::GetMenuItemsMenu& item, const OwnedIDLists& children,
                               HWND owner, const std::vector<BYTE>& context,
                               IServer::OnExecuteMenuItemResult& result) {
  return ForwardInForeground(&IServer::OnExecuteMenuItem, data_source, folder, item, children,
                             owner, context, result);
}

InvokeResult HasThumbnailProvider(const GUID& data_source, bool& has) {
  return Forward(&IServer::HasThumbnailProvider, data_source, has);
}

InvokeResult GetThumbnail(const GUID& data_source, const OwnedIDList& item, UINT cx,
                          IServer::GetThumbnailResult& result) {
  return Forward(&IServer::GetThumbnail, data_source, item, cx, result);
}

InvokeResult GetShellColumns(const GUID& data_source,
                             std::vector<IServer::GetShellColumnsResult>& columns) {
  return Forward(&IServer::GetShellColumns, data_source, columns);
}

InvokeResult GetColumnValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                             const std::vector<PCUITEMID_CHILD>& children,
                             const std::vector<std::pair<PROPERTYKEY, std::u16string>>& keys,
                             std::vector<IServer::GetPropertiesResult>& values) {
  return Forward(&IServer::GetColumnValues, data_source, folder, children, keys, values);
}

InvokeResult DragEnter(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                       const IServer::DragEventArgs& args, DWORD& effect) {
  return Forward(&IServer::DragEnter, data_source, folder, child, args, effect);
}

InvokeResult DragOver(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                      const IServer::DragEventArgs& args, DWORD& effect) {
  return Forward(&IServer::DragOver, data_source, folder, child, args, effect);
}

InvokeResult DragDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                      const IServer::DragEventArgs& args) {
  return Forward(&IServer::DragDrop, data_source, folder, child, args);
}

InvokeResult InitDataObject(const GUID& data_source, const OwnedIDList& folder,
                            const OwnedIDLists& children, IServer::ShellDataObject& data) {
  return Forward(&IServer::InitDataObject, data_source, folder, children, data);
}

InvokeResult GetStream(const GUID& data_source, const OwnedIDList& file) {
  return Forward(&IServer::GetStream, data_source, file);
}

InvokeResult GetFileDescriptor(const GUID& data_source, const OwnedIDList& item,
                               FILEDESCRIPTORW& descriptor) {
  return Forward(&IServer::GetFileDescriptor, data_source, item, descriptor);
}

InvokeResult OnExternalDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, bool delete_source,
                            const IServer::ShellDataObject& data) {
  return Forward(&IServer::OnExternalDrop, data_source, folder, delete_source, data);
}

InvokeResult GetChildFromDisplayName(const GUID& data_source, const OwnedIDList& folder,
                                     const std::u16string& display_name, bool assume_existing_file,
                                     HWND owner, ITEMDATA& item) {
  return ForwardInForeground(&IServer::GetChildFromDisplayName, data_source, folder, display_name,
                             assume_existing_file, owner, item);
}

InvokeResult PrepareToOpenFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                               const std::u16string& file_name) {
  return Forward(&IServer::PrepareToOpenFile, data_source, folder, file_name);
}

InvokeResult PrepareToSaveFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                               const std::u16string& file_name, HWND owner, bool& result) {
  return Forward(&IServer::PrepareToSaveFile, data_source, folder, file_name, owner, result);
}

InvokeResult GetOpenDialogWordList(const GUID& data_source, std::vector<std::u16string>& words) {
  return Forward(&IServer::GetOpenDialogWordList, data_source, words);
}

InvokeResult GetSaveDialogWordList(const GUID& data_source, std::vector<std::u16string>& words) {
  return Forward(&IServer::GetSaveDialogWordList, data_source, words);
}

InvokeResult GetLocalizedNSEString(int string_id, std::u16string& text) {
  return Forward(&IServer::GetLocalizedNSEString, string_id, text);
}

InvokeResult GetToolTip(const GUID& data_source, const OwnedIDList& item, std::u16string& tip) {
  return Forward(&IServer::GetToolTip, data_source, item, tip);
}

}  // namespace RuvuvOdorazazavOD::Server
