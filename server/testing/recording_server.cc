#include "server/testing/recording_server.h"

#include <cstdio>

#include "platform/text.h"
#include "server/server_instance.h"
#include "server/service_command.h"

namespace RuvuvOdorazazavOD::testing {

namespace {

using contract::OperationId;

std::string FormatBytes(const BYTE* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

template <typename T, typename Format>
std::string FormatList(const std::vector<T>& items, const Format& format) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) text += ", ";
    text += format(items[i]);
  }
  return text + "]";
}

std::string FormatMenuItem(const IServer::GetMenuItemsMenu& item) {
  return FormatText(item.Caption) + "|" + FormatText(item.Verb);
}

std::string FormatDataObject(const IServer::ShellDataObject& data) {
  std::string text;
  if (data.HasHDROPData) {
    text += "hdrop=" +
            FormatList(data.HDROPData, [](const std::u16string& path) { return FormatText(path); });
  }
  if (data.HasStringData)
    text += (text.empty() ? "" : " ") + ("string=" + FormatText(data.StringData));
  if (data.HasFileData) text += text.empty() ? "files" : " files";
  return text;
}

std::string FormatDrag(const IServer::DragEventArgs& args) {
  return "effect=" + FormatHex(args.AllowedEffect) + " keys=" + FormatHex(args.KeyState) +
         " x=" + std::to_string(args.X) + " y=" + std::to_string(args.Y) +
         " window=" + FormatHandle(args.WindowHandle) + " data=" + FormatDataObject(args.Data);
}

}  // namespace

std::string FormatRawLists(const std::vector<PCUITEMID_CHILD>& lists) {
  return FormatList(lists, [](PCUITEMID_CHILD list) { return FormatIDList(list); });
}

std::string FormatKeys(const std::vector<std::pair<PROPERTYKEY, std::u16string>>& keys) {
  return FormatList(keys, [](const std::pair<PROPERTYKEY, std::u16string>& key) {
    return FormatGuid(key.first.fmtid) + "/" + std::to_string(key.first.pid) + " " +
           FormatText(key.second);
  });
}

std::string FormatGuid(const GUID& guid) {
  return platform::Utf16ToUtf8(platform::GuidToString(guid));
}

std::string FormatIDList(PCUIDLIST_RELATIVE list) {
  if (!list) return "null";
  return FormatBytes(reinterpret_cast<const BYTE*>(list), ILGetSize(list));
}

std::string FormatIDLists(const IServer::OwnedIDLists& lists) {
  return FormatList(lists,
                    [](const IServer::OwnedIDList& list) { return FormatIDList(list.get()); });
}

std::string FormatHex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(value));
  return text;
}

std::string FormatHandle(HWND window) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  return text;
}

std::string FormatText(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

std::string FormatBool(bool value) {
  return value ? "true" : "false";
}

void RecordingServer::Fail(std::string operation, InvokeResult result) {
  const std::lock_guard lock(mutex_);
  failures_.insert_or_assign(std::move(operation), std::move(result));
}

void RecordingServer::Throw(std::string operation, std::function<void()> raise) {
  const std::lock_guard lock(mutex_);
  if (raise) {
    raisers_.insert_or_assign(std::move(operation), std::move(raise));
  } else {
    raisers_.erase(operation);
  }
}

std::vector<RecordingServer::Call> RecordingServer::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RecordingServer::Call> RecordingServer::CallsTo(std::string_view operation) const {
  const std::lock_guard lock(mutex_);
  std::vector<Call> matching;
  for (const Call& call : calls_) {
    if (call.operation == operation) matching.push_back(call);
  }
  return matching;
}

InvokeResult RecordingServer::Record(OperationId operation,
                                     std::vector<std::string> arguments) const {
  std::string name(contract::Describe(operation).name());
  std::function<void()> raise;
  InvokeResult result(S_OK);
  {
    const std::lock_guard lock(mutex_);
    if (const auto raiser = raisers_.find(name); raiser != raisers_.end()) {
      raise = raiser->second;
    }
    if (const auto failure = failures_.find(name); failure != failures_.end()) {
      result = failure->second;
    }
    calls_.push_back({std::move(name), std::move(arguments)});
  }
  if (raise) raise();
  return result;
}

InvokeResult RecordingServer::GetWorkspaceLocation(const GUID& data_source, const OwnedIDList& root,
                                                   std::u16string& location) const {
  const InvokeResult result = Record(OperationId::GetWorkspaceLocation,
                                     {FormatGuid(data_source), FormatIDList(root.get())});
  if (result.Succeeded()) location = answers_.workspace_location;
  return result;
}

InvokeResult RecordingServer::GetChildren(const GUID& data_source, const OwnedIDList& folder,
                                          DWORD flags, HWND owner,
                                          std::vector<ITEMDATA>& children) const {
  const InvokeResult result = Record(
      OperationId::GetChildren,
      {FormatGuid(data_source), FormatIDList(folder.get()), FormatHex(flags), FormatHandle(owner)});
  if (result.Succeeded()) children = answers_.children;
  return result;
}

InvokeResult RecordingServer::OnNewItemPidls(const GUID& data_source,
                                             const OwnedIDLists& items) const {
  return Record(OperationId::OnNewItemPidls, {FormatGuid(data_source), FormatIDLists(items)});
}

InvokeResult RecordingServer::CompareTo(const GUID& data_source, const OwnedIDList& item1,
                                        const OwnedIDList& item2, int column, int& order) const {
  const InvokeResult result =
      Record(OperationId::CompareTo, {FormatGuid(data_source), FormatIDList(item1.get()),
                                      FormatIDList(item2.get()), std::to_string(column)});
  if (result.Succeeded()) order = answers_.order;
  return result;
}

InvokeResult RecordingServer::OnChangeName(const GUID& data_source, const OwnedIDList& item,
                                           HWND owner, LPCWSTR new_name,
                                           std::unique_ptr<ITEMDATA>& changed) const {
  const InvokeResult result = Record(
      OperationId::OnChangeName, {FormatGuid(data_source), FormatIDList(item.get()),
                                  FormatHandle(owner), new_name ? FormatText(new_name) : "null"});
  if (result.Succeeded()) {
    changed = answers_.changed_item ? std::make_unique<ITEMDATA>(*answers_.changed_item) : nullptr;
  }
  return result;
}

InvokeResult RecordingServer::OnCommand(const std::u16string& command, const GUID& data_source,
                                        const OwnedIDList& folder, const OwnedIDLists& children,
                                        HWND owner, bool& handled) const {
  const std::optional<OperationId> operation = CommandOperation(command);
  if (!operation) return E_INVALIDARG;
  const InvokeResult result =
      Record(*operation, {FormatGuid(data_source), FormatIDList(folder.get()),
                          FormatIDLists(children), FormatHandle(owner)});
  if (result.Succeeded()) handled = answers_.handled;
  return result;
}

InvokeResult RecordingServer::GetMenuItems(const GUID& data_source, const OwnedIDList& folder,
                                           const OwnedIDLists& children, UINT flags, int index,
                                           int max_menu_items, GetMenuItemsResult& result) const {
  const InvokeResult answer =
      Record(OperationId::GetMenuItems,
             {FormatGuid(data_source), FormatIDList(folder.get()), FormatIDLists(children),
              FormatHex(flags), std::to_string(index), std::to_string(max_menu_items)});
  if (answer.Succeeded()) result = answers_.menu;
  return answer;
}

InvokeResult RecordingServer::OnExecuteMenuItem(const GUID& data_source, const OwnedIDList& folder,
                                                const GetMenuItemsMenu& item,
                                                const OwnedIDLists& children, HWND owner,
                                                const std::vector<BYTE>& context,
                                                OnExecuteMenuItemResult& result) const {
  const InvokeResult answer = Record(
      OperationId::OnExecuteMenuItem,
      {FormatGuid(data_source), FormatIDList(folder.get()), FormatMenuItem(item),
       FormatIDLists(children), FormatHandle(owner), FormatBytes(context.data(), context.size())});
  if (answer.Succeeded()) result = answers_.command_result;
  return answer;
}

InvokeResult RecordingServer::HasThumbnailProvider(const GUID& data_source, bool& has) const {
  const InvokeResult result = Record(OperationId::HasThumbnailProvider, {FormatGuid(data_source)});
  if (result.Succeeded()) has = answers_.has_thumbnail_provider;
  return result;
}

InvokeResult RecordingServer::GetThumbnail(const GUID& data_source, const OwnedIDList& item,
                                           UINT cx, GetThumbnailResult& result) const {
  const InvokeResult answer =
      Record(OperationId::GetThumbnail,
             {FormatGuid(data_source), FormatIDList(item.get()), std::to_string(cx)});
  if (answer.Succeeded()) result = answers_.thumbnail;
  return answer;
}

InvokeResult RecordingServer::GetShellColumns(const GUID& data_source,
                                              std::vector<GetShellColumnsResult>& columns) const {
  const InvokeResult result = Record(OperationId::GetShellColumns, {FormatGuid(data_source)});
  if (result.Succeeded()) columns = answers_.columns;
  return result;
}

InvokeResult RecordingServer::GetColumnValues(
    const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
    const std::vector<PCUITEMID_CHILD>& children,
    const std::vector<std::pair<PROPERTYKEY, std::u16string>>& keys,
    std::vector<GetPropertiesResult>& values) const {
  const InvokeResult result = Record(
      OperationId::GetColumnValues,
      {FormatGuid(data_source), FormatIDList(folder), FormatRawLists(children), FormatKeys(keys)});
  if (result.Succeeded()) {
    values.insert(values.end(), answers_.column_values.begin(), answers_.column_values.end());
  }
  return result;
}

InvokeResult RecordingServer::GetNameFromPropertyKey(const GUID& data_source,
                                                     const PROPERTYKEY& key,
                                                     std::u16string& name) const {
  const InvokeResult result = Record(OperationId::GetNameFromPropertyKey,
                                     {FormatGuid(data_source), FormatKeys({{key, u""}})});
  if (result.Succeeded()) name = answers_.property_name;
  return result;
}

InvokeResult RecordingServer::DragEnter(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                        PCUITEMID_CHILD child, const DragEventArgs& args,
                                        DWORD& effect) const {
  const InvokeResult result = Record(
      OperationId::DragEnter,
      {FormatGuid(data_source), FormatIDList(folder), FormatIDList(child), FormatDrag(args)});
  if (result.Succeeded()) effect = answers_.effect;
  return result;
}

InvokeResult RecordingServer::DragOver(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                       PCUITEMID_CHILD child, const DragEventArgs& args,
                                       DWORD& effect) const {
  const InvokeResult result = Record(
      OperationId::DragOver,
      {FormatGuid(data_source), FormatIDList(folder), FormatIDList(child), FormatDrag(args)});
  if (result.Succeeded()) effect = answers_.effect;
  return result;
}

InvokeResult RecordingServer::DragDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                       PCUITEMID_CHILD child, const DragEventArgs& args) const {
  return Record(OperationId::DragDrop, {FormatGuid(data_source), FormatIDList(folder),
                                        FormatIDList(child), FormatDrag(args)});
}

InvokeResult RecordingServer::InitDataObject(const GUID& data_source, const OwnedIDList& folder,
                                             const OwnedIDLists& children,
                                             ShellDataObject& data) const {
  const InvokeResult result =
      Record(OperationId::InitDataObject,
             {FormatGuid(data_source), FormatIDList(folder.get()), FormatIDLists(children)});
  if (result.Succeeded()) data = answers_.data_object;
  return result;
}

InvokeResult RecordingServer::GetStream(const GUID& data_source, const OwnedIDList& file) const {
  return Record(OperationId::GetStream, {FormatGuid(data_source), FormatIDList(file.get())});
}

InvokeResult RecordingServer::GetFileDescriptor(const GUID& data_source, const OwnedIDList& item,
                                                FILEDESCRIPTORW& descriptor) const {
  const InvokeResult result =
      Record(OperationId::GetFileDescriptor, {FormatGuid(data_source), FormatIDList(item.get())});
  if (result.Succeeded()) descriptor = answers_.file_descriptor;
  return result;
}

InvokeResult RecordingServer::OnExternalDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                             bool delete_source,
                                             const ShellDataObject& data) const {
  return Record(OperationId::OnExternalDrop, {FormatGuid(data_source), FormatIDList(folder),
                                              FormatBool(delete_source), FormatDataObject(data)});
}

InvokeResult RecordingServer::GetChildFromDisplayName(const GUID& data_source,
                                                      const OwnedIDList& folder,
                                                      const std::u16string& display_name,
                                                      bool assume_existing_file, HWND owner,
                                                      ITEMDATA& item) const {
  const InvokeResult result =
      Record(OperationId::GetChildFromDisplayName,
             {FormatGuid(data_source), FormatIDList(folder.get()), FormatText(display_name),
              FormatBool(assume_existing_file), FormatHandle(owner)});
  if (result.Succeeded()) item = answers_.child;
  return result;
}

InvokeResult RecordingServer::PrepareToOpenFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                                const std::u16string& file_name) const {
  return Record(OperationId::PrepareToOpenFile,
                {FormatGuid(data_source), FormatIDList(folder), FormatText(file_name)});
}

InvokeResult RecordingServer::PrepareToSaveFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                                const std::u16string& file_name, HWND owner,
                                                bool& result) const {
  const InvokeResult answer = Record(
      OperationId::PrepareToSaveFile,
      {FormatGuid(data_source), FormatIDList(folder), FormatText(file_name), FormatHandle(owner)});
  if (answer.Succeeded()) result = answers_.prepared_to_save;
  return answer;
}

InvokeResult RecordingServer::GetItemPath(const GUID& data_source, const OwnedIDList& folder,
                                          const std::u16string& file_name,
                                          std::u16string& path) const {
  const InvokeResult result =
      Record(OperationId::GetItemPath,
             {FormatGuid(data_source), FormatIDList(folder.get()), FormatText(file_name)});
  if (result.Succeeded()) path = answers_.item_path;
  return result;
}

InvokeResult RecordingServer::GetOpenDialogWordList(const GUID& data_source,
                                                    std::vector<std::u16string>& words) const {
  const InvokeResult result = Record(OperationId::GetOpenDialogWordList, {FormatGuid(data_source)});
  if (result.Succeeded()) words = answers_.open_dialog_words;
  return result;
}

InvokeResult RecordingServer::GetSaveDialogWordList(const GUID& data_source,
                                                    std::vector<std::u16string>& words) const {
  const InvokeResult result = Record(OperationId::GetSaveDialogWordList, {FormatGuid(data_source)});
  if (result.Succeeded()) words = answers_.save_dialog_words;
  return result;
}

InvokeResult RecordingServer::GetString(const GUID& data_source, const std::u16string& name,
                                        std::u16string& value) const {
  const InvokeResult result =
      Record(OperationId::GetString, {FormatGuid(data_source), FormatText(name)});
  if (result.Succeeded()) value = answers_.string_value;
  return result;
}

InvokeResult RecordingServer::Ping() const {
  return Record(OperationId::Ping, {});
}

InvokeResult RecordingServer::CompareLogical(const std::u16string& value1,
                                             const std::u16string& value2, int& order) const {
  const InvokeResult result =
      Record(OperationId::CompareLogical, {FormatText(value1), FormatText(value2)});
  if (result.Succeeded()) order = answers_.order;
  return result;
}

InvokeResult RecordingServer::GetLocalizedNSEString(int string_id, std::u16string& text) const {
  const InvokeResult result =
      Record(OperationId::GetLocalizedNSEString, {std::to_string(string_id)});
  if (result.Succeeded()) {
    const auto found = answers_.localized_strings.find(string_id);
    text = found == answers_.localized_strings.end() ? std::u16string() : found->second;
  }
  return result;
}

InvokeResult RecordingServer::GetToolTip(const GUID& data_source, const OwnedIDList& item,
                                         std::u16string& tip) const {
  const InvokeResult result =
      Record(OperationId::GetToolTip, {FormatGuid(data_source), FormatIDList(item.get())});
  if (result.Succeeded()) tip = answers_.tool_tip;
  return result;
}

ScopedRecordingServer::ScopedRecordingServer() {
  auto server = std::make_unique<RecordingServer>();
  server_ = server.get();
  Server::Initialize(std::move(server));
}

ScopedRecordingServer::~ScopedRecordingServer() {
  ServerInstance.reset();
}

IServer::GetPropertiesResult PropertiesOf(
    std::u16string name, std::vector<IServer::GetPropertiesResult::PropertyValue> values) {
  IServer::GetPropertiesResult reply;
  reply.Item.Name = std::move(name);
  reply.Values = std::move(values);
  return reply;
}

}  // namespace RuvuvOdorazazavOD::testing
