#include "service/testing/service_client.h"

#include <unistd.h>

#include "framework/archive.h"
#include "framework/item_id.h"
#include "items/item_payload.h"
#include "platform/shell_types.h"
#include "platform/text.h"
#include "server/contract/service_namespace.h"
#include "soap/heap.h"
#include "soap/service_proxy.h"

namespace service::testing {
namespace {

// The regitem the shell gives a namespace junction on the desktop: size 20, type 0x1F, a sort
// byte, then the class id.
constexpr std::uint8_t kJunctionId[] = {0x14, 0x00, 0x1F, 0x50, 0xB2, 0xD8, 0x9E, 0x0F, 0x5D, 0xEC,
                                        0x8E, 0x48, 0x82, 0x93, 0x63, 0x7B, 0x2C, 0x6D, 0x66, 0xBE};

std::vector<std::uint8_t> ItemId(const contract::ShellItemWcf& item) {
  RuvuvOdorazazavOD::ITEMDATA data(item.Deleted, item.Attributes, item.Id.value_or(u""),
                                   item.Name.value_or(u""), item.TarnId.value_or(u""), 0, 0);
  std::vector<BYTE> payload;
  CArchive archive(&payload);
  const BYTE kind = (item.Attributes & SFGAO_FOLDER) ? RuvuvOdorazazavOD::kItemKindFolder
                                                     : RuvuvOdorazazavOD::kItemKindFile;
  RuvuvOdorazazavOD::WriteItemPayload(archive, kind, data);
  const std::unique_ptr<ITEMIDLIST> list = WrapItemPayload(payload);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(list.get());
  return {bytes, bytes + list->mkid.cb};
}

}  // namespace

HRESULT ServiceClient::CallOperation(const soap::OperationDescription& operation,
                                     const void* request, void* result, std::string* fault) const {
  std::unique_ptr<soap::Error> error;
  HRESULT hr = soap::Error::Create(&error);
  if (FAILED(hr)) return hr;
  std::shared_ptr<soap::Heap> heap;
  hr = soap::Heap::Create(0xFFFFFFFF, 0, error.get(), &heap);
  if (FAILED(hr)) return hr;
  soap::ServiceProxySettings settings;
  settings.security = security_;
  settings.mechanisms = soap::NegotiateMechanisms::kNtlmOnly;
  std::unique_ptr<soap::ServiceProxy> proxy;
  hr = soap::ServiceProxy::Create(settings, error.get(), &proxy);
  if (SUCCEEDED(hr)) hr = proxy->Open(url_, error.get());
  if (FAILED(hr)) return hr;
  const DWORD process_id = static_cast<DWORD>(getpid());
  hr = proxy->Call(
      operation, request, result, *heap,
      [process_id](soap::RequestMessage& message, soap::Error* call_error) {
        return message.AddCustomHeader(
            soap::HeaderDescription::Of<DWORD>("ProcId", contract::kServiceNamespace), &process_id,
            sizeof process_id, call_error);
      },
      error.get());
  if (hr == WS_E_ENDPOINT_FAULT_RECEIVED && fault && error->fault() &&
      !error->fault()->reasons.empty()) {
    *fault = platform::Utf16ToUtf8(error->fault()->reasons.front().text);
  }
  const HRESULT closed = proxy->Close(error.get());
  return FAILED(hr) ? hr : closed;
}

contract::ShellIdListAbsoluteWcf AbsoluteList(const std::vector<contract::ShellItemWcf>& path) {
  soap::Bytes bytes(std::begin(kJunctionId), std::end(kJunctionId));
  for (const contract::ShellItemWcf& item : path) {
    const std::vector<std::uint8_t> id = ItemId(item);
    bytes.insert(bytes.end(), id.begin(), id.end());
  }
  bytes.insert(bytes.end(), {0, 0});
  return {std::move(bytes)};
}

contract::ShellItemIdChildWcf ChildList(const contract::ShellItemWcf& item) {
  soap::Bytes bytes = ItemId(item);
  bytes.insert(bytes.end(), {0, 0});
  return {std::move(bytes)};
}

}  // namespace service::testing
