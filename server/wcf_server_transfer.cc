// WcfServer: drag and drop onto the namespace, data objects of its items, and files dropped
// into it from elsewhere.
#include "server/conversions.h"
#include "server/wcf_server.h"
#include "server/wcf_server_calls.h"

namespace RuvuvOdorazazavOD {
namespace {

// Calls one of the drag operations; E_INVALIDARG, without a call, when a list is missing.
template <typename Op, typename Answer>
InvokeResult CallForDrag(Op op, const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                         PCUITEMID_CHILD child, const IServer::DragEventArgs& args,
                         const Answer& answer) {
  const HRESULT hr = RequireIdLists(folder, child);
  if (FAILED(hr)) return hr;
  return CallService(
      op,
      [&] {
        return contract::DragRequest{.dataSourceId = data_source,
                                     .folder = AbsoluteIdList(folder),
                                     .child = ChildIdList(child),
                                     .e = ToWcf(args)};
      },
      answer);
}

}  // namespace

InvokeResult WcfServer::DragEnter(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                  PCUITEMID_CHILD child, const DragEventArgs& args,
                                  DWORD& effect) const {
  return CallForDrag(contract::kDragEnter, data_source, folder, child, args, [&](UINT reply) {
    effect = reply;
    return S_OK;
  });
}

InvokeResult WcfServer::DragOver(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                 PCUITEMID_CHILD child, const DragEventArgs& args,
                                 DWORD& effect) const {
  return CallForDrag(contract::kDragOver, data_source, folder, child, args, [&](UINT reply) {
    effect = reply;
    return S_OK;
  });
}

InvokeResult WcfServer::DragDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                 PCUITEMID_CHILD child, const DragEventArgs& args) const {
  return CallForDrag(contract::kDragDrop, data_source, folder, child, args,
                     [](contract::NoResult) { return S_OK; });
}

InvokeResult WcfServer::InitDataObject(const GUID& data_source, const OwnedIDList& folder,
                                       const OwnedIDLists& children, ShellDataObject& data) const {
  const HRESULT hr = RequireIdLists(folder, children);
  if (FAILED(hr)) return hr;
  return CallService(
      contract::kInitDataObject,
      [&] {
        return contract::InitDataObjectRequest{.dataSourceId = data_source,
                                               .folder = AbsoluteIdList(folder.get()),
                                               .children = ChildIdLists(children)};
      },
      [&](const std::optional<contract::ShellDataObjectWcf>& reply) {
        // a data object the service does not describe is an unusable answer
        if (!reply) return E_FAIL;
        FromWcf(*reply, &data);
        return S_OK;
      });
}

InvokeResult WcfServer::GetStream(const GUID& data_source, const OwnedIDList& file) const {
  const HRESULT hr = RequireIdLists(file);
  if (FAILED(hr)) return hr;
  return CallService(contract::kGetStream, [&] {
    return contract::GetStreamRequest{.dataSourceId = data_source,
                                      .file = AbsoluteIdList(file.get())};
  });
}

InvokeResult WcfServer::GetFileDescriptor(const GUID& data_source, const OwnedIDList& item,
                                          FILEDESCRIPTORW& descriptor) const {
  const HRESULT hr = RequireIdLists(item);
  if (FAILED(hr)) return hr;
  return CallService(
      contract::kGetFileDescriptor,
      [&] {
        return contract::ItemRequest{.dataSourceId = data_source,
                                     .item = AbsoluteIdList(item.get())};
      },
      [&](const std::optional<contract::ShellFileDescriptorWcf>& reply) {
        // a descriptor the service does not give is an unusable answer
        if (!reply) return E_FAIL;
        return FromWcf(*reply, &descriptor);
      });
}

InvokeResult WcfServer::OnExternalDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                       bool delete_source, const ShellDataObject& data) const {
  const HRESULT hr = RequireIdLists(folder);
  if (FAILED(hr)) return hr;
  return CallService(contract::kOnExternalDrop, [&] {
    return contract::OnExternalDropRequest{.dataSourceId = data_source,
                                           .folder = AbsoluteIdList(folder),
                                           .shouldDeleteSource = delete_source,
                                           .dataObject = ToWcf(data)};
  });
}

}  // namespace RuvuvOdorazazavOD
