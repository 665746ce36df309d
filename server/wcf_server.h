// WcfServer: the IServer that asks the data-source service. Each operation converts its
// arguments into its contract operation's request, makes one call on a connection of its own
// (service_call.h) and converts the reply into its outputs (conversions.h).
//
// Results follow one rule: when the call fails, its InvokeResult (service_call.h) and no output
// touched; when the reply cannot be used, the conversion's HRESULT without text, the outputs as
// far as the conversion got; otherwise the call's success. An ID list argument that is null
// answers E_INVALIDARG before any call. A text output, or a list the operation needs, answers
// E_POINTER when the reply holds none (nil). Each operation below notes only what else its
// reply adds to these rules; conversions.h states the conversion of each record. No operation
// throws: a failed allocation answers E_OUTOFMEMORY and any other exception E_FAIL, without
// text. Stateless and thread-safe: calls may run at once on any threads.
#pragma once

#include "platform/export.h"
#include "server/iserver.h"

namespace RuvuvOdorazazavOD {

class TARN_EXPORT WcfServer : public IServer {
 public:
  WcfServer() = default;

  // Makes a new WcfServer the process's ServerInstance (Server::Initialize). For the module's
  // static initialisation.
  static void Initialize();

  // Items and commands.
  InvokeResult GetWorkspaceLocation(const GUID& data_source, const OwnedIDList& root,
                                    std::u16string& location) const override;
  // `children` emptied and refilled in reply order; an item that cannot be converted ends the
  // answer with its failure, the items before it kept.
  InvokeResult GetChildren(const GUID& data_source, const OwnedIDList& folder, DWORD flags,
                           HWND owner, std::vector<ITEMDATA>& children) const override;
  InvokeResult OnNewItemPidls(const GUID& data_source, const OwnedIDLists& items) const override;
  InvokeResult CompareTo(const GUID& data_source, const OwnedIDList& item1,
                         const OwnedIDList& item2, int column, int& order) const override;
  // `changed` reset when the service names no item after the change. E_INVALIDARG for a null
  // `new_name`.
  InvokeResult OnChangeName(const GUID& data_source, const OwnedIDList& item, HWND owner,
                            LPCWSTR new_name, std::unique_ptr<ITEMDATA>& changed) const override;
  // E_INVALIDARG, without a call, for a command other than the five of service_command.h.
  InvokeResult OnCommand(const std::u16string& command, const GUID& data_source,
                         const OwnedIDList& folder, const OwnedIDLists& children, HWND owner,
                         bool& handled) const override;
  // 0x80070002 (file not found) when the service names no child.
  InvokeResult GetChildFromDisplayName(const GUID& data_source, const OwnedIDList& folder,
                                       const std::u16string& display_name,
                                       bool assume_existing_file, HWND owner,
                                       ITEMDATA& item) const override;
  InvokeResult GetToolTip(const GUID& data_source, const OwnedIDList& item,
                          std::u16string& tip) const override;

  // Menus.
  // `result` replaced; an answer without a menu is an empty menu.
  InvokeResult GetMenuItems(const GUID& data_source, const OwnedIDList& folder,
                            const OwnedIDLists& children, UINT flags, int index, int max_menu_items,
                            GetMenuItemsResult& result) const override;
  // Only the entry's caption and verb, and `context`, identify the command. E_FAIL when the
  // service reports no result.
  InvokeResult OnExecuteMenuItem(const GUID& data_source, const OwnedIDList& folder,
                                 const GetMenuItemsMenu& item, const OwnedIDLists& children,
                                 HWND owner, const std::vector<BYTE>& context,
                                 OnExecuteMenuItemResult& result) const override;

  // Columns and property values.
  // `columns` replaced, the three view flags carried over.
  InvokeResult GetShellColumns(const GUID& data_source,
                               std::vector<GetShellColumnsResult>& columns) const override;
  // `values` appended to, one entry per item answered; an entry that cannot be converted ends
  // the answer with its failure, the entries before it appended.
  InvokeResult GetColumnValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                               const std::vector<PCUITEMID_CHILD>& children,
                               const std::vector<std::pair<PROPERTYKEY, std::u16string>>& keys,
                               std::vector<GetPropertiesResult>& values) const override;
  InvokeResult GetNameFromPropertyKey(const GUID& data_source, const PROPERTYKEY& key,
                                      std::u16string& name) const override;

  // Thumbnails.
  InvokeResult HasThumbnailProvider(const GUID& data_source, bool& has) const override;
  // `result` replaced; empty when the service has no image.
  InvokeResult GetThumbnail(const GUID& data_source, const OwnedIDList& item, UINT cx,
                            GetThumbnailResult& result) const override;

  // Drag and drop and data transfer.
  InvokeResult DragEnter(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                         const DragEventArgs& args, DWORD& effect) const override;
  InvokeResult DragOver(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                        const DragEventArgs& args, DWORD& effect) const override;
  InvokeResult DragDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                        const DragEventArgs& args) const override;
  // The parts the reply holds are added to `data`, which is not cleared. E_FAIL when the
  // service describes no data object.
  InvokeResult InitDataObject(const GUID& data_source, const OwnedIDList& folder,
                              const OwnedIDLists& children, ShellDataObject& data) const override;
  InvokeResult GetStream(const GUID& data_source, const OwnedIDList& file) const override;
  // E_FAIL when the service gives no descriptor.
  InvokeResult GetFileDescriptor(const GUID& data_source, const OwnedIDList& item,
                                 FILEDESCRIPTORW& descriptor) const override;
  InvokeResult OnExternalDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                              bool delete_source, const ShellDataObject& data) const override;

  // File dialogs.
  InvokeResult PrepareToOpenFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                 const std::u16string& file_name) const override;
  InvokeResult PrepareToSaveFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                 const std::u16string& file_name, HWND owner,
                                 bool& result) const override;
  InvokeResult GetItemPath(const GUID& data_source, const OwnedIDList& folder,
                           const std::u16string& file_name, std::u16string& path) const override;
  // `words` replaced; an answer without a list is no words. Likewise the next.
  InvokeResult GetOpenDialogWordList(const GUID& data_source,
                                     std::vector<std::u16string>& words) const override;
  InvokeResult GetSaveDialogWordList(const GUID& data_source,
                                     std::vector<std::u16string>& words) const override;

  // Service texts and checks.
  InvokeResult GetString(const GUID& data_source, const std::u16string& name,
                         std::u16string& value) const override;
  InvokeResult Ping() const override;
  InvokeResult CompareLogical(const std::u16string& value1, const std::u16string& value2,
                              int& order) const override;
  InvokeResult GetLocalizedNSEString(int string_id, std::u16string& text) const override;
};

}  // namespace RuvuvOdorazazavOD
