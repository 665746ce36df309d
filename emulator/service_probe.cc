/*
 * Calls the data-source service over SOAP, with a proxy that is created, opened, used and closed
 * within one call, so no connection or error state is carried to the next. The public requests
 * share one template, whose operation type fixes the request and result types and whose HRESULT
 * carries the failure. The endpoint and the choice of security are set at construction and only
 * read afterwards.
 */
#include "emulator/service_probe.h"

#include <unistd.h>

#include "platform/errors.h"
#include "server/contract/operations.h"
#include "server/contract/service_namespace.h"
#include "soap/error.h"
#include "soap/heap.h"
#include "soap/service_proxy.h"

namespace emulator {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

// The module's text for an empty folder is the service's string 1.
constexpr INT kEmptyFolderTextId = 1;

class ContractProbe : public ServiceProbe {
 public:
  ContractProbe(std::string endpoint, bool negotiate)
      : endpoint_(std::move(endpoint)), negotiate_(negotiate) {}

  HRESULT Ping() override {
    contract::NoResult none;
    return Call(contract::kPing, contract::EmptyRequest{}, &none);
  }

  HRESULT EmptyFolderText(std::u16string& text) override {
    text.clear();
    contract::String answer;
    contract::GetLocalizedNSEStringRequest request;
    request.idString = kEmptyFolderTextId;
    const HRESULT hr = Call(contract::kGetLocalizedNSEString, request, &answer);
    // An answer without a string still succeeds and gives an empty text; after a failure the text
    // stays cleared.
    if (SUCCEEDED(hr)) text = answer.value_or(u"");
    return hr;
  }

  std::string PingCall() const override {
    return "Ping to " + endpoint_ + (negotiate_ ? " with Negotiate" : " without security");
  }

 private:
  // One call on a connection of its own, with the ProcId header every request carries.
  template <typename Op>
  HRESULT Call(Op, const typename Op::Request& request, typename Op::Result* result) {
    // Every step below runs only while hr is a success, so the first failure is the one returned.
    // The error and the heap are declared before the proxy and therefore outlive it.
    std::unique_ptr<soap::Error> error;
    HRESULT hr = soap::Error::Create(&error);
    std::shared_ptr<soap::Heap> heap;
    if (SUCCEEDED(hr)) hr = soap::Heap::Create(0xFFFFFFFF, 0, error.get(), &heap);
    soap::ServiceProxySettings settings;
    settings.security = negotiate_ ? soap::SecurityMode::kNegotiate : soap::SecurityMode::kNone;
    std::unique_ptr<soap::ServiceProxy> proxy;
    if (SUCCEEDED(hr)) hr = soap::ServiceProxy::Create(settings, error.get(), &proxy);
    if (SUCCEEDED(hr)) hr = proxy->Open(endpoint_, error.get());
    if (FAILED(hr)) return hr;
    const DWORD process_id = static_cast<DWORD>(getpid());
    hr = proxy->Call(
        contract::Describe(Op::Id), &request, result, *heap,
        [process_id](soap::RequestMessage& message, soap::Error* call_error) {
          return message.AddCustomHeader(
              soap::HeaderDescription::Of<DWORD>("ProcId", contract::kServiceNamespace),
              &process_id, sizeof process_id, call_error);
        },
        error.get());
    // Closed even when the call failed, but the call's failure wins; a failure to close is
    // reported only after a call that succeeded.
    const HRESULT closed = proxy->Close(error.get());
    return FAILED(hr) ? hr : closed;
  }

  std::string endpoint_;
  bool negotiate_;
};

}  // namespace

std::unique_ptr<ServiceProbe> NewServiceProbe(std::string endpoint, bool negotiate) {
  return std::make_unique<ContractProbe>(std::move(endpoint), negotiate);
}

}  // namespace emulator
