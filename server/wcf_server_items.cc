// WcfServer: items, their names and order, and the commands on them.
#include "server/conversions.h"
#include "server/service_command.h"
#include "server/wcf_server.h"
#include "server/wcf_server_calls.h"

namespace RuvuvOdorazazavOD {

InvokeResult WcfServer::GetWorkspaceLocation(const GUID& data_source, const OwnedIDList& root,
                                             std::u16string& location) const {
  const HRESULT hr = RequireIdLists(root);
  if (FAILED(hr)) return hr;
  return CallForString(contract::kGetWorkspaceLocation,
                       {.dataSourceId = data_source, .dataSourcePidl = AbsoluteIdList(root.get())},
                       location);
}

InvokeResult WcfServer::GetChildren(const GUID& data_source, const OwnedIDList& folder, DWORD flags,
                                    HWND owner, std::vector<ITEMDATA>& children) const {
  const HRESULT hr = RequireIdLists(folder);
  if (FAILED(hr)) return hr;
  std::optional<soap::List<contract::ShellItemWcf>> reply;
  const InvokeResult result = InvokeServiceOperation(contract::kGetChildren,
                                                     {.dataSourceId = data_source,
                                                      .hWnd = ToWcf(owner),
                                                      .idList = AbsoluteIdList(folder.get()),
                                                      .grfFlags = flags},
                                                     &reply);
  if (result.Failed()) return result;
  // a reply lacking its list is reported as a missing pointer
  if (!reply) return E_POINTER;
  children.clear();
  const InvokeResult converted = AppendFromWcf(*reply, DefaultItemData(), &children);
  return converted.Failed() ? converted : result;
}

InvokeResult WcfServer::OnNewItemPidls(const GUID& data_source, const OwnedIDLists& items) const {
  const HRESULT hr = RequireIdLists(items);
  if (FAILED(hr)) return hr;
  contract::NoResult reply;
  return InvokeServiceOperation(contract::kOnNewItemPidls,
                                {.dataSourceId = data_source, .pidls = AbsoluteIdLists(items)},
                                &reply);
}

InvokeResult WcfServer::CompareTo(const GUID& data_source, const OwnedIDList& item1,
                                  const OwnedIDList& item2, int column, int& order) const {
  const HRESULT hr = RequireIdLists(item1, item2);
  if (FAILED(hr)) return hr;
  return CallForValue(contract::kCompareTo,
                      {.dataSourceId = data_source,
                       .item1 = AbsoluteIdList(item1.get()),
                       .item2 = AbsoluteIdList(item2.get()),
                       .columnIndex = column},
                      order);
}

InvokeResult WcfServer::OnChangeName(const GUID& data_source, const OwnedIDList& item, HWND owner,
                                     LPCWSTR new_name, std::unique_ptr<ITEMDATA>& changed) const {
  HRESULT hr = RequireIdLists(item);
  if (FAILED(hr)) return hr;
  // a missing name is a missing argument
  if (new_name == nullptr) return E_INVALIDARG;
  std::optional<contract::ShellItemWcf> reply;
  const InvokeResult result = InvokeServiceOperation(contract::kOnChangeName,
                                                     {.dataSourceId = data_source,
                                                      .item = AbsoluteIdList(item.get()),
                                                      .name = new_name,
                                                      .hWnd = ToWcf(owner)},
                                                     &reply);
  if (result.Failed()) return result;
  if (!reply) {
    changed.reset();  // the service tells of no item after the change
    return result;
  }
  changed = std::make_unique<ITEMDATA>(DefaultItemData());
  hr = FromWcf(*reply, changed.get());
  return FAILED(hr) ? hr : result;
}

InvokeResult WcfServer::OnCommand(const std::u16string& command, const GUID& data_source,
                                  const OwnedIDList& folder, const OwnedIDLists& children,
                                  HWND owner, bool& handled) const {
  const std::optional<ServiceCommand> parsed = ParseServiceCommand(command);
  // a command without a service operation is an invalid argument, and the service never hears
  // of it
  if (!parsed) return E_INVALIDARG;
  const HRESULT hr = RequireIdLists(folder, children);
  if (FAILED(hr)) return hr;
  const contract::ChildrenCommandRequest request{.dataSourceId = data_source,
                                                 .folder = AbsoluteIdList(folder.get()),
                                                 .children = ChildIdLists(children),
                                                 .hWnd = ToWcf(owner)};
  switch (*parsed) {
    case ServiceCommand::kDelete:
      return CallForValue(contract::kOnDelete, request, handled);
    case ServiceCommand::kRename:
      return CallForValue(contract::kOnRename, request, handled);
    case ServiceCommand::kCut:
      return CallForValue(contract::kOnCut, request, handled);
    case ServiceCommand::kCopy:
      return CallForValue(contract::kOnCopy, request, handled);
    case ServiceCommand::kPaste:
      break;
  }
  return CallForValue(contract::kOnPaste, request, handled);
}

InvokeResult WcfServer::GetChildFromDisplayName(const GUID& data_source, const OwnedIDList& folder,
                                                const std::u16string& display_name,
                                                bool assume_existing_file, HWND owner,
                                                ITEMDATA& item) const {
  HRESULT hr = RequireIdLists(folder);
  if (FAILED(hr)) return hr;
  std::optional<contract::ShellItemWcf> reply;
  const InvokeResult result =
      InvokeServiceOperation(contract::kGetChildFromDisplayName,
                             {.hWnd = ToWcf(owner),
                              .dataSourceId = data_source,
                              .folder = AbsoluteIdList(folder.get()),
                              .displayName = display_name,
                              .assumeChildIsFileAndExists = assume_existing_file},
                             &reply);
  if (result.Failed()) return result;
  // a name that resolves to no item is reported as a file not found
  if (!reply) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  hr = FromWcf(*reply, &item);
  return FAILED(hr) ? hr : result;
}

InvokeResult WcfServer::GetToolTip(const GUID& data_source, const OwnedIDList& item,
                                   std::u16string& tip) const {
  const HRESULT hr = RequireIdLists(item);
  if (FAILED(hr)) return hr;
  return CallForString(contract::kGetToolTip,
                       {.dataSourceId = data_source, .item = AbsoluteIdList(item.get())}, tip);
}

}  // namespace RuvuvOdorazazavOD
