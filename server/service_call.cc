// The call's steps, in their order; each failure leaves through the step's own rule.
#include "server/service_call.h"

#include <cstdio>

#include "platform/message_table.h"
#include "platform/module.h"
#include "platform/text.h"
#include "server/contract/service_namespace.h"
#include "server/service_endpoint.h"
#include "soap/error.h"
#include "soap/service_proxy.h"

namespace RuvuvOdorazazavOD {
namespace {

constexpr std::size_t kHeapMaxSize = 0xFFFFFFFF;
constexpr std::size_t kHeapTrimSize = 0;
constexpr std::chrono::milliseconds kCallTimeout{900000};
constexpr std::uint32_t kMaxBufferedMessageSize = 0xFFFFFFFF;

constexpr soap::HeaderDescription kProcIdHeader =
    soap::HeaderDescription::Of<std::uint32_t>("ProcId", contract::kServiceNamespace);

// What the callback prints when the header cannot be added.
void PrintHeaderFailure(HRESULT hr, const soap::Error* error) {
  if (hr == E_INVALIDARG || hr == WS_E_INVALID_OPERATION) {
    std::printf(
        "The error was due to an invalid use of an API.  This is likely due to a bug in the "
        "program.\n");
  }
  HRESULT read = error ? S_OK : E_INVALIDARG;
  for (std::size_t i = 0; SUCCEEDED(read) && i < error->string_count(); ++i) {
    std::u16string_view text;
    read = error->GetString(i, &text);
    if (SUCCEEDED(read)) {
      const std::string utf8 = platform::Utf16ToUtf8(text);
      std::printf("%.*s\n", static_cast<int>(utf8.size()), utf8.data());
    }
  }
  if (FAILED(read)) {
    std::printf("Could not get error string (errorCode=0x%lx)\n",
                static_cast<unsigned long>(static_cast<DWORD>(read)));
  }
  std::fflush(stdout);
}

// The text of a failed call: a received fault's first reason, else the system's text.
std::u16string CallFailureText(HRESULT hr, const soap::Error& error, soap::Heap& heap) {
  if (hr == WS_E_ENDPOINT_FAULT_RECEIVED) {
    soap::Fault fault;
    if (SUCCEEDED(
            soap::CreateFaultFromError(error, hr, soap::FaultDisclosure::kFull, heap, &fault)) &&
        !fault.reasons.empty() && !fault.reasons[0].text.empty()) {
      return fault.reasons[0].text;
    }
  }
  return platform::FailureText(hr);
}

}  // namespace

InvokeResult InvokeServiceOperation(const soap::OperationDescription& operation,
                                    const void* request, void* result,
                                    std::shared_ptr<soap::Heap>* heap) {
  heap->reset();
  std::unique_ptr<soap::Error> error;
  HRESULT hr = soap::Error::Create(&error);
  if (FAILED(hr)) return hr;
  std::shared_ptr<soap::Heap> call_heap;
  hr = soap::Heap::Create(kHeapMaxSize, kHeapTrimSize, error.get(), &call_heap);
  if (FAILED(hr)) return hr;

  soap::ServiceProxySettings settings;
  settings.security = ResolveServiceSecurity();
  settings.call_timeout = kCallTimeout;
  settings.max_message_size = kMaxBufferedMessageSize;
  std::unique_ptr<soap::ServiceProxy> proxy;
  hr = soap::ServiceProxy::Create(settings, nullptr, &proxy);
  if (FAILED(hr)) return hr;
  hr = proxy->Open(platform::Utf16ToUtf8(ResolveServiceEndpoint()), nullptr);
  if (FAILED(hr)) return hr;  // the proxy is freed on the way out

  const DWORD process_id = GetCurrentProcessId();
  const HRESULT call = proxy->Call(
      operation, request, result, *call_heap,
      [process_id](soap::RequestMessage& message, soap::Error* call_error) {
        const HRESULT added =
            message.AddCustomHeader(kProcIdHeader, &process_id, sizeof process_id, call_error);
        if (FAILED(added)) PrintHeaderFailure(added, call_error);
        return added;
      },
      error.get());
  hr = proxy->Close(nullptr);
  proxy.reset();
  if (FAILED(hr)) return hr;
  if (SUCCEEDED(call)) {
    *heap = std::move(call_heap);
    return call;
  }
  return InvokeResult(call, CallFailureText(call, *error, *call_heap));
}

}  // namespace RuvuvOdorazazavOD
