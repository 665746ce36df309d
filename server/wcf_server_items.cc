// WcfServer: items, their names and order, and the commands on them.
#include "server/conversions.h"
#include "server/service_command.h"
#include "server/wcf_server.h"
#include "server/wcf_server_calls.h"

namespace RuvuvOdorazazavOD {
namespace {

// OnDelete, OnRename, OnCut, OnCopy or OnPaste, chosen at run time: they share their request
// record and their result.
struct ChildrenCommand {
  // The part that varies at run time. Request and Result stay fixed at compile time, so one
  // instantiation of CallForValue serves all five commands.
  contract::OperationId Id;
  using Request = contract::ChildrenCommandRequest;
  using Result = bool;
};

}  // namespace

// The root list is checked before the call, and the location is replaced only if the reply holds a
// string; a present but empty string counts as an answer.
InvokeResult WcfServer::GetWorkspaceLocation(const GUID& data_source, const OwnedIDList& root,
                                             std::u16string& location) const {
  const HRESULT hr = RequireIdLists(root);
  if (FAILED(hr)) return hr;
  return CallForString(
      contract::kGetWorkspaceLocation,
      [&] {
        return contract::GetWorkspaceLocationRequest{.dataSourceId = data_source,
                                                     .dataSourcePidl = AbsoluteIdList(root.get())};
      },
      location);
}

// Works in three stages: check the folder, send the request, convert the reply. A failure in the
// first two leaves the caller's children untouched; one in the third may not.
InvokeResult WcfServer::GetChildren(const GUID& data_source, const OwnedIDList& folder, DWORD flags,
                                    HWND owner, std::vector<ITEMDATA>& children) const {
  const HRESULT hr = RequireIdLists(folder);
  if (FAILED(hr)) return hr;
  return CallService(
      contract::kGetChildren,
      [&] {
        return contract::GetChildrenRequest{.dataSourceId = data_source,
                                            .hWnd = ToWcf(owner),
                                            .idList = AbsoluteIdList(folder.get()),
                                            .grfFlags = flags};
      },
      [&](const std::optional<soap::List<contract::ShellItemWcf>>& reply) -> InvokeResult {
        // a reply lacking its list is reported as a missing pointer
        if (!reply) return E_POINTER;
        children.clear();
        // Items are appended as they are converted, and the first one that fails ends the answer.
        // With a good item followed by one without its date, the call returns E_FAIL and the
        // vector holds the good item.
        return AppendFromWcf(*reply, DefaultItemData(), &children);
      });
}

// The items travel as absolute ID lists, where OnCommand sends its children as child lists. The
// reply's content is ignored.
InvokeResult WcfServer::OnNewItemPidls(const GUID& data_source, const OwnedIDLists& items) const {
  const HRESULT hr = RequireIdLists(items);
  if (FAILED(hr)) return hr;
  return CallService(contract::kOnNewItemPidls, [&] {
    return contract::OnNewItemPidlsRequest{.dataSourceId = data_source,
                                           .pidls = AbsoluteIdLists(items)};
  });
}

// The service's number is passed on as it comes: comparing "b" with "a" gives 1. On failure the
// output keeps its old value, which must not be read as an order.
InvokeResult WcfServer::CompareTo(const GUID& data_source, const OwnedIDList& item1,
                                  const OwnedIDList& item2, int column, int& order) const {
  const HRESULT hr = RequireIdLists(item1, item2);
  if (FAILED(hr)) return hr;
  return CallForValue(
      contract::kCompareTo,
      [&] {
        return contract::CompareToRequest{.dataSourceId = data_source,
                                          .item1 = AbsoluteIdList(item1.get()),
                                          .item2 = AbsoluteIdList(item2.get()),
                                          .columnIndex = column};
      },
      order);
}

// The ID list is checked before the name, so when both are bad the list's failure is returned. The
// name has to be checked ahead of the request, because building a string from a null pointer is
// undefined behaviour.
InvokeResult WcfServer::OnChangeName(const GUID& data_source, const OwnedIDList& item, HWND owner,
                                     LPCWSTR new_name, std::unique_ptr<ITEMDATA>& changed) const {
  const HRESULT hr = RequireIdLists(item);
  if (FAILED(hr)) return hr;
  // a missing name is a missing argument
  if (new_name == nullptr) return E_INVALIDARG;
  return CallService(
      contract::kOnChangeName,
      [&] {
        return contract::OnChangeNameRequest{.dataSourceId = data_source,
                                             .item = AbsoluteIdList(item.get()),
                                             .name = new_name,
                                             .hWnd = ToWcf(owner)};
      },
      [&](const std::optional<contract::ShellItemWcf>& reply) {
        if (!reply) {
          changed.reset();  // the service tells of no item after the change
          return S_OK;
        }
        // The new item is owned by the caller's pointer before it is filled. If the conversion
        // then fails, the pointer is set and the item half filled, so success is told by the
        // returned code and not by a non-null pointer.
        changed = std::make_unique<ITEMDATA>(DefaultItemData());
        return FromWcf(*reply, changed.get());
      });
}

InvokeResult WcfServer::OnCommand(const std::u16string& command, const GUID& data_source,
                                  const OwnedIDList& folder, const OwnedIDLists& children,
                                  HWND owner, bool& handled) const {
  // The command's text picks the operation at run time. This comes ahead of the ID list check, so
  // an unknown command is E_INVALIDARG whatever the lists hold.
  const std::optional<contract::OperationId> operation = CommandOperation(command);
  // a command without a service operation is an invalid argument, and the service never hears
  // of it
  if (!operation) return E_INVALIDARG;
  const HRESULT hr = RequireIdLists(folder, children);
  if (FAILED(hr)) return hr;
  // The optional can be dereferenced here because an empty one has already returned. The flag is
  // the service's own answer: cutting two children can report true while copying none reports
  // false, and both calls succeed.
  return CallForValue(
      ChildrenCommand{*operation},
      [&] {
        return contract::ChildrenCommandRequest{.dataSourceId = data_source,
                                                .folder = AbsoluteIdList(folder.get()),
                                                .children = ChildIdLists(children),
                                                .hWnd = ToWcf(owner)};
      },
      handled);
}

// A nil item is a failure here, while OnChangeName takes it as success: this caller asked for an
// item and has no other way to learn that there is none.
InvokeResult WcfServer::GetChildFromDisplayName(const GUID& data_source, const OwnedIDList& folder,
                                                const std::u16string& display_name,
                                                bool assume_existing_file, HWND owner,
                                                ITEMDATA& item) const {
  const HRESULT hr = RequireIdLists(folder);
  if (FAILED(hr)) return hr;
  return CallService(
      contract::kGetChildFromDisplayName,
      [&] {
        return contract::GetChildFromDisplayNameRequest{
            .hWnd = ToWcf(owner),
            .dataSourceId = data_source,
            .folder = AbsoluteIdList(folder.get()),
            .displayName = display_name,
            .assumeChildIsFileAndExists = assume_existing_file};
      },
      [&](const std::optional<contract::ShellItemWcf>& reply) {
        // a name that resolves to no item is reported as a file not found
        if (!reply) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        // The caller's item is filled in place, so a conversion that fails midway can leave some
        // fields new and others old.
        return FromWcf(*reply, &item);
      });
}

// A nil tip is E_POINTER and keeps the caller's text; an empty tip is a success that empties it.
InvokeResult WcfServer::GetToolTip(const GUID& data_source, const OwnedIDList& item,
                                   std::u16string& tip) const {
  const HRESULT hr = RequireIdLists(item);
  if (FAILED(hr)) return hr;
  return CallForString(
      contract::kGetToolTip,
      [&] {
        return contract::ItemRequest{.dataSourceId = data_source,
                                     .item = AbsoluteIdList(item.get())};
      },
      tip);
}

}  // namespace RuvuvOdorazazavOD
