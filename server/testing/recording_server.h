// RecordingServer: an IServer that stands in for the data-source service in tests. It records
// every call that would reach the service, with its inputs as text, and answers what the test
// set. ScopedRecordingServer installs one as ServerInstance for the length of a test.
//
//   ScopedRecordingServer server;
//   server->answers().children = {folder_record};
//   server->Fail("GetShellColumns", InvokeResult(E_FAIL, u"offline"));
//   server->Throw("GetToolTip", [] { throw std::bad_alloc(); });
//   ... code under test ...
//   EXPECT_EQ(server->CallsTo("GetChildren")[0].arguments[2], "0xE0");
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/contract/operations.h"
#include "server/iserver.h"

namespace RuvuvOdorazazavOD::testing {

class RecordingServer : public IServer {
 public:
  struct Call {
    // The contract operation the call sends (contract::ClientCallOf names the call of each):
    // the IServer operation's name, except that OnCommand records the operation its command
    // selects (OnDelete, OnRename, OnCut, OnCopy, OnPaste).
    std::string operation;
    // Each input in order, formatted by the Format functions below.
    std::vector<std::string> arguments;
  };

  // The outputs of successful calls. "Replaced" outputs receive a copy, GetColumnValues
  // appends; a failed call leaves its outputs untouched.
  struct Answers {
    std::u16string workspace_location;
    std::vector<ITEMDATA> children;
    int order = 0;                         // CompareTo and CompareLogical
    std::optional<ITEMDATA> changed_item;  // OnChangeName; nullopt resets the output
    bool handled = false;                  // OnCommand
    GetMenuItemsResult menu;
    OnExecuteMenuItemResult command_result;
    bool has_thumbnail_provider = false;
    GetThumbnailResult thumbnail;
    std::vector<GetShellColumnsResult> columns;
    std::vector<GetPropertiesResult> column_values;
    std::u16string property_name;
    DWORD effect = 0;  // DragEnter and DragOver
    ShellDataObject data_object;
    FILEDESCRIPTORW file_descriptor{};
    ITEMDATA child = DefaultItemData();  // GetChildFromDisplayName
    bool prepared_to_save = false;
    std::u16string item_path;
    std::vector<std::u16string> open_dialog_words;
    std::vector<std::u16string> save_dialog_words;
    std::u16string string_value;
    std::map<int, std::u16string> localized_strings;  // missing ids answer an empty text
    std::u16string tool_tip;
  };

  RecordingServer() = default;

  // Set these before the calls they answer; they are not locked.
  Answers& answers() { return answers_; }
  // From now on calls of `operation` (a name as Call::operation has it) answer `result`.
  void Fail(std::string operation, InvokeResult result);
  // From now on calls of `operation` are recorded and then run `raise`, which throws: a peer
  // that fails in a way no answer says. Null answers again.
  void Throw(std::string operation, std::function<void()> raise);

  // Thread-safe.
  std::vector<Call> calls() const;
  std::vector<Call> CallsTo(std::string_view operation) const;

  InvokeResult GetWorkspaceLocation(const GUID& data_source, const OwnedIDList& root,
                                    std::u16string& location) const override;
  InvokeResult GetChildren(const GUID& data_source, const OwnedIDList& folder, DWORD flags,
                           HWND owner, std::vector<ITEMDATA>& children) const override;
  InvokeResult OnNewItemPidls(const GUID& data_source, const OwnedIDLists& items) const override;
  InvokeResult CompareTo(const GUID& data_source, const OwnedIDList& item1,
                         const OwnedIDList& item2, int column, int& order) const override;
  InvokeResult OnChangeName(const GUID& data_source, const OwnedIDList& item, HWND owner,
                            LPCWSTR new_name, std::unique_ptr<ITEMDATA>& changed) const override;
  // Names other than the five commands answer E_INVALIDARG and record nothing.
  InvokeResult OnCommand(const std::u16string& command, const GUID& data_source,
                         const OwnedIDList& folder, const OwnedIDLists& children, HWND owner,
                         bool& handled) const override;
  InvokeResult GetMenuItems(const GUID& data_source, const OwnedIDList& folder,
                            const OwnedIDLists& children, UINT flags, int index, int max_menu_items,
                            GetMenuItemsResult& result) const override;
  InvokeResult OnExecuteMenuItem(const GUID& data_source, const OwnedIDList& folder,
                                 const GetMenuItemsMenu& item, const OwnedIDLists& children,
                                 HWND owner, const std::vector<BYTE>& context,
                                 OnExecuteMenuItemResult& result) const override;
  InvokeResult HasThumbnailProvider(const GUID& data_source, bool& has) const override;
  InvokeResult GetThumbnail(const GUID& data_source, const OwnedIDList& item, UINT cx,
                            GetThumbnailResult& result) const override;
  InvokeResult GetShellColumns(const GUID& data_source,
                               std::vector<GetShellColumnsResult>& columns) const override;
  InvokeResult GetColumnValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                               const std::vector<PCUITEMID_CHILD>& children,
                               const std::vector<std::pair<PROPERTYKEY, std::u16string>>& keys,
                               std::vector<GetPropertiesResult>& values) const override;
  InvokeResult GetNameFromPropertyKey(const GUID& data_source, const PROPERTYKEY& key,
                                      std::u16string& name) const override;
  InvokeResult DragEnter(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                         const DragEventArgs& args, DWORD& effect) const override;
  InvokeResult DragOver(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                        const DragEventArgs& args, DWORD& effect) const override;
  InvokeResult DragDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                        const DragEventArgs& args) const override;
  InvokeResult InitDataObject(const GUID& data_source, const OwnedIDList& folder,
                              const OwnedIDLists& children, ShellDataObject& data) const override;
  InvokeResult GetStream(const GUID& data_source, const OwnedIDList& file) const override;
  InvokeResult GetFileDescriptor(const GUID& data_source, const OwnedIDList& item,
                                 FILEDESCRIPTORW& descriptor) const override;
  InvokeResult OnExternalDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                              bool delete_source, const ShellDataObject& data) const override;
  InvokeResult GetChildFromDisplayName(const GUID& data_source, const OwnedIDList& folder,
                                       const std::u16string& display_name,
                                       bool assume_existing_file, HWND owner,
                                       ITEMDATA& item) const override;
  InvokeResult PrepareToOpenFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                 const std::u16string& file_name) const override;
  InvokeResult PrepareToSaveFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                 const std::u16string& file_name, HWND owner,
                                 bool& result) const override;
  InvokeResult GetItemPath(const GUID& data_source, const OwnedIDList& folder,
                           const std::u16string& file_name, std::u16string& path) const override;
  InvokeResult GetOpenDialogWordList(const GUID& data_source,
                                     std::vector<std::u16string>& words) const override;
  InvokeResult GetSaveDialogWordList(const GUID& data_source,
                                     std::vector<std::u16string>& words) const override;
  InvokeResult GetString(const GUID& data_source, const std::u16string& name,
                         std::u16string& value) const override;
  InvokeResult Ping() const override;
  InvokeResult CompareLogical(const std::u16string& value1, const std::u16string& value2,
                              int& order) const override;
  InvokeResult GetLocalizedNSEString(int string_id, std::u16string& text) const override;
  InvokeResult GetToolTip(const GUID& data_source, const OwnedIDList& item,
                          std::u16string& tip) const override;

 private:
  // Records the call of `operation` and answers the result set for it, S_OK by default; throws
  // what the operation's Throw raises.
  InvokeResult Record(contract::OperationId operation, std::vector<std::string> arguments) const;

  Answers answers_;
  mutable std::mutex mutex_;
  mutable std::vector<Call> calls_;
  std::map<std::string, InvokeResult, std::less<>> failures_;
  std::map<std::string, std::function<void()>, std::less<>> raisers_;
};

// Installs a new RecordingServer as ServerInstance and removes it again on destruction.
class ScopedRecordingServer {
 public:
  ScopedRecordingServer();
  ~ScopedRecordingServer();
  ScopedRecordingServer(const ScopedRecordingServer&) = delete;
  ScopedRecordingServer& operator=(const ScopedRecordingServer&) = delete;

  RecordingServer* operator->() const { return server_; }
  RecordingServer& operator*() const { return *server_; }

 private:
  RecordingServer* server_;  // owned by ServerInstance
};

// A GetColumnValues answer for the item named `name`, with `values`.
IServer::GetPropertiesResult PropertiesOf(
    std::u16string name, std::vector<IServer::GetPropertiesResult::PropertyValue> values);

// How Call::arguments shows each kind of input.
std::string FormatGuid(const GUID& guid);           // "{D3C4BAA9-B191-...}"
std::string FormatIDList(PCUIDLIST_RELATIVE list);  // bytes in hex, "7c3a...0000"; "null"
std::string FormatIDLists(const IServer::OwnedIDLists& lists);  // "[list, list]"
std::string FormatHex(DWORD value);                             // "0xE0"
std::string FormatHandle(HWND window);                          // "0x1234"; "0x0" for null
std::string FormatText(std::u16string_view text);               // UTF-8, unquoted
std::string FormatBool(bool value);                             // "true" or "false"
std::string FormatRawLists(const std::vector<PCUITEMID_CHILD>& lists);  // "[list, list]"
// "[{FMTID}/PID title, ...]"
std::string FormatKeys(const std::vector<std::pair<PROPERTYKEY, std::u16string>>& keys);

}  // namespace RuvuvOdorazazavOD::testing
