// WcfServer: drag and drop onto the namespace, data objects of its items, and files dropped
// into it from elsewhere.
#include "server/conversions.h"
#include "server/wcf_server.h"
#include "server/wcf_server_calls.h"

namespace RuvuvOdorazazavOD {
namespace {

// The request of every drag operation; E_INVALIDARG when a list is missing.
HRESULT DragRequest(const GUID& data_source, PCUIDLIST_ABSOLUTE folder, PCUITEMID_CHILD child,
                    const IServer::DragEventArgs& args, contract::DragRequest* request) {
  const HRESULT hr = RequireIdLists(folder, child);
  if (FAILED(hr)) return hr;
  *request = {.dataSourceId = data_source,
              .folder = AbsoluteIdList(folder),
              .child = ChildIdList(child),
              .e = ToWcf(args)};
  return S_OK;
}

}  // namespace

InvokeResult WcfServer::DragEnter(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                  PCUITEMID_CHILD child, const DragEventArgs& args,
                                  DWORD& effect) const {
  contract::DragRequest request;
  const HRESULT hr = DragRequest(data_source, folder, child, args, &request);
  if (FAILED(hr)) return hr;
  return CallForValue(contract::kDragEnter, request, effect);
}

InvokeResult WcfServer::DragOver(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                 PCUITEMID_CHILD child, const DragEventArgs& args,
                                 DWORD& effect) const {
  contract::DragRequest request;
  const HRESULT hr = DragRequest(data_source, folder, child, args, &request);
  if (FAILED(hr)) return hr;
  return CallForValue(contract::kDragOver, request, effect);
}

InvokeResult WcfServer::DragDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                 PCUITEMID_CHILD child, const DragEventArgs& args) const {
  contract::DragRequest request;
  const HRESULT hr = DragRequest(data_source, folder, child, args, &request);
  if (FAILED(hr)) return hr;
  contract::NoResult reply;
  return InvokeServiceOperation(contract::kDragDrop, request, &reply);
}

InvokeResult WcfServer::InitDataObject(const GUID& data_source, const OwnedIDList& folder,
                                       const OwnedIDLists& children, ShellDataObject& data) const {
  const HRESULT hr = RequireIdLists(folder, children);
  if (FAILED(hr)) return hr;
  std::optional<contract::ShellDataObjectWcf> reply;
  const InvokeResult result = InvokeServiceOperation(contract::kInitDataObject,
                                                     {.dataSourceId = data_source,
                                                      .folder = AbsoluteIdList(folder.get()),
                                                      .children = ChildIdLists(children)},
                                                     &reply);
  if (result.Failed()) return result;
  // a data object the service does not describe is an unusable answer
  if (!reply) return E_FAIL;
  FromWcf(*reply, &data);
  return result;
}

InvokeResult WcfServer::GetStream(const GUID& data_source, const OwnedIDList& file) const {
  const HRESULT hr = RequireIdLists(file);
  if (FAILED(hr)) return hr;
  contract::NoResult reply;
  return InvokeServiceOperation(contract::kGetStream,
                                {.dataSourceId = data_source, .file = AbsoluteIdList(file.get())},
                                &reply);
}

InvokeResult WcfServer::GetFileDescriptor(const GUID& data_source, const OwnedIDList& item,
                                          FILEDESCRIPTORW& descriptor) const {
  HRESULT hr = RequireIdLists(item);
  if (FAILED(hr)) return hr;
  std::optional<contract::ShellFileDescriptorWcf> reply;
  const InvokeResult result = InvokeServiceOperation(
      contract::kGetFileDescriptor,
      {.dataSourceId = data_source, .item = AbsoluteIdList(item.get())}, &reply);
  if (result.Failed()) return result;
  // a descriptor the service does not give is an unusable answer
  if (!reply) return E_FAIL;
  hr = FromWcf(*reply, &descriptor);
  return FAILED(hr) ? hr : result;
}

InvokeResult WcfServer::OnExternalDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                       bool delete_source, const ShellDataObject& data) const {
  const HRESULT hr = RequireIdLists(folder);
  if (FAILED(hr)) return hr;
  contract::NoResult reply;
  return InvokeServiceOperation(contract::kOnExternalDrop,
                                {.dataSourceId = data_source,
                                 .folder = AbsoluteIdList(folder),
                                 .shouldDeleteSource = delete_source,
                                 .dataObject = ToWcf(data)},
                                &reply);
}

}  // namespace RuvuvOdorazazavOD
