// The calls through which the system reaches the service: each fetches ServerInstance and
// calls the IServer operation of the same name with the same arguments (iserver.h states
// them), answering its InvokeResult; E_UNEXPECTED when no instance has been set.
//
// GetChildren, OnChangeName, OnCommand, OnExecuteMenuItem and GetChildFromDisplayName first
// let every process take the foreground, so that windows the service opens while it handles
// them can come up above the host's window.
#pragma once

#include "server/iserver.h"

namespace RuvuvOdorazazavOD::Server {

using OwnedIDList = IServer::OwnedIDList;
using OwnedIDLists = IServer::OwnedIDLists;

InvokeResult GetWorkspaceLocation(const GUID& data_source, const OwnedIDList& root,
                                  std::u16string& location);
InvokeResult GetChildren(const GUID& data_source, const OwnedIDList& folder, DWORD flags,
                         HWND owner, std::vector<ITEMDATA>& children);
InvokeResult OnNewItemPidls(const GUID& data_source, const OwnedIDLists& items);
InvokeResult CompareTo(const GUID& data_source, const OwnedIDList& item1, const OwnedIDList& item2,
                       int column, int& order);
InvokeResult OnChangeName(const GUID& data_source, const OwnedIDList& item, HWND owner,
                          LPCWSTR new_name, std::unique_ptr<ITEMDATA>& changed);
InvokeResult OnCommand(const std::u16string& command, const GUID& data_source,
                       const OwnedIDList& folder, const OwnedIDLists& children, HWND owner,
                       bool& handled);
InvokeResult GetMenuItems(const GUID& data_source, const OwnedIDList& folder,
                          const OwnedIDLists& children, UINT flags, int index, int max_menu_items,
                          IServer::GetMenuItemsResult& result);
InvokeResult OnExecuteMenuItem(const GUID& data_source, const OwnedIDList& folder,
                               const IServer::GetMenuItemsMenu& item, const OwnedIDLists& children,
                               HWND owner, const std::vector<BYTE>& context,
                               IServer::OnExecuteMenuItemResult& result);
InvokeResult HasThumbnailProvider(const GUID& data_source, bool& has);
InvokeResult GetThumbnail(const GUID& data_source, const OwnedIDList& item, UINT cx,
                          IServer::GetThumbnailResult& result);
InvokeResult GetShellColumns(const GUID& data_source,
                             std::vector<IServer::GetShellColumnsResult>& columns);
InvokeResult GetColumnValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                             const std::vector<PCUITEMID_CHILD>& children,
                             const std::vector<std::pair<PROPERTYKEY, std::u16string>>& keys,
                             std::vector<IServer::GetPropertiesResult>& values);
InvokeResult DragEnter(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                       const IServer::DragEventArgs& args, DWORD& effect);
InvokeResult DragOver(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                      const IServer::DragEventArgs& args, DWORD& effect);
InvokeResult DragDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                      const IServer::DragEventArgs& args);
InvokeResult InitDataObject(const GUID& data_source, const OwnedIDList& folder,
                            const OwnedIDLists& children, IServer::ShellDataObject& data);
InvokeResult GetStream(const GUID& data_source, const OwnedIDList& file);
InvokeResult GetFileDescriptor(const GUID& data_source, const OwnedIDList& item,
                               FILEDESCRIPTORW& descriptor);
InvokeResult OnExternalDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, bool delete_source,
                            const IServer::ShellDataObject& data);
InvokeResult GetChildFromDisplayName(const GUID& data_source, const OwnedIDList& folder,
                                     const std::u16string& display_name, bool assume_existing_file,
                                     HWND owner, ITEMDATA& item);
InvokeResult PrepareToOpenFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                               const std::u16string& file_name);
InvokeResult PrepareToSaveFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                               const std::u16string& file_name, HWND owner, bool& result);
InvokeResult GetOpenDialogWordList(const GUID& data_source, std::vector<std::u16string>& words);
InvokeResult GetSaveDialogWordList(const GUID& data_source, std::vector<std::u16string>& words);
InvokeResult GetLocalizedNSEString(int string_id, std::u16string& text);
InvokeResult GetToolTip(const GUID& data_source, const OwnedIDList& item, std::u16string& tip);

}  // namespace RuvuvOdorazazavOD::Server
