// The service proxy: each step checks the proxy's state, asks the injection point, then does
// its work through the channel, the envelope and the data-contract layers.
#include "soap/service_proxy.h"

#include <algorithm>

#include "platform/guid.h"
#include "soap/data_contract_reader.h"
#include "soap/data_contract_writer.h"
#include "soap/fault_injection.h"

namespace soap {
namespace {

using testing::ShouldFail;
using testing::Step;

// Step failures armed by a test say which step failed.
HRESULT Injected(Step step, const char* what, Error* error) {
  // ShouldFail fills hr with the failure the test armed; an unarmed step returns S_OK and adds no
  // text.
  HRESULT hr = S_OK;
  if (!ShouldFail(step, &hr)) return S_OK;
  if (error) error->AddUtf8String(what);
  return hr;
}

// A field description finds its field through a function from record to field. For a header the
// value is both, so the pointer comes back unchanged.
void* Itself(void* value) {
  return value;
}

}  // namespace

HRESULT RequestMessage::AddCustomHeader(const HeaderDescription& header, const void* value,
                                        std::size_t value_size, Error* error) {
  HRESULT hr = Injected(Step::kAddCustomHeader, "the header could not be added", error);
  if (FAILED(hr)) return hr;
  // The void pointer carries no type, so its size is compared with the description before
  // WriteRecord reads it as header.type.
  if (!value || !header.type || value_size != header.value_size) {
    if (error) error->AddUtf8String("the header's value does not match its description");
    return E_INVALIDARG;
  }
  // The header is written as the one field of a record whose namespace is the header's.
  const FieldDescription field{header.local_name, header.type, false, &Itself};
  const RecordDescription record{"", header.ns, std::span(&field, 1)};
  hr = WriteRecord(writer_, record, value);
  if (FAILED(hr) && error) error->AddUtf8String("the header could not be written");
  return hr;
}

// The channel is built in the initializer list, so its settings come from a lambda run on the
// spot. The timeouts stay in settings_ and become deadlines step by step.
ServiceProxy::ServiceProxy(const ServiceProxySettings& settings)
    : settings_(settings), channel_([&] {
        ChannelSettings channel;
        channel.security = settings.security;
        channel.mechanisms = settings.mechanisms;
        channel.max_message_size = settings.max_message_size;
        return channel;
      }()) {}

HRESULT ServiceProxy::Create(const ServiceProxySettings& settings, Error* error,
                             std::unique_ptr<ServiceProxy>* proxy) {
  // Cleared first, so a failed Create leaves the caller with no proxy, not an earlier one.
  proxy->reset();
  HRESULT hr = Injected(Step::kCreateServiceProxy, "the service proxy could not be created", error);
  if (FAILED(hr)) return hr;
  // The constructor is private, which rules out std::make_unique.
  proxy->reset(new ServiceProxy(settings));
  return S_OK;
}

// Passes hr through, adding the channel's text and copying a channel fault into state_. If the
// channel has not faulted, the proxy keeps its state.
HRESULT ServiceProxy::Fail(HRESULT hr, Error* error) {
  if (error && !channel_.error_text().empty()) error->AddUtf8String(channel_.error_text());
  if (channel_.state() == ChannelState::kFaulted) state_ = ServiceProxyState::kFaulted;
  return hr;
}

HRESULT ServiceProxy::Open(std::string_view url, Error* error) {
  // An armed failure or a wrong state returns before the channel is touched and leaves state_ as
  // it was.
  HRESULT hr = Injected(Step::kOpenServiceProxy, "the service proxy could not be opened", error);
  if (FAILED(hr)) return hr;
  if (state_ != ServiceProxyState::kCreated) return WS_E_INVALID_OPERATION;
  hr = channel_.Open(url, DeadlineAfter(settings_.open_timeout));
  if (FAILED(hr)) return Fail(hr, error);
  // Kept only once the channel is open; Call puts it into the headers of each request.
  url_ = std::string(url);
  state_ = ServiceProxyState::kOpen;
  return S_OK;
}

HRESULT ServiceProxy::WriteRequest(const OperationDescription& operation, const void* request,
                                   const MessageHeaders& headers,
                                   const SendMessageCallback& on_send, Error* error,
                                   std::vector<std::uint8_t>* payload) {
  // The writer belongs to the session, not the call, because its dictionary of session strings
  // carries over from message to message.
  BinaryXmlWriter& message_writer = messages_.writer;
  message_writer.Reset();
  HRESULT hr = WriteEnvelope(
      message_writer, headers,
      [&](BinaryXmlWriter& writer) {
        // An empty std::function throws when called, so a call without a callback must skip it.
        // The RequestMessage lives only while the headers are being written.
        if (!on_send) return S_OK;
        RequestMessage message(writer);
        return on_send(message, error);
      },
      [&](BinaryXmlWriter& writer) { return WriteRequestBody(writer, operation, request); });
  if (SUCCEEDED(hr)) hr = message_writer.EndMessage(payload);
  if (FAILED(hr)) message_writer.Reset();  // a partial message leaves no session strings behind
  return hr;
}

HRESULT ServiceProxy::ReadReply(const OperationDescription& operation,
                                const MessageHeaders& request,
                                std::span<const std::uint8_t> payload, void* result, Error* error) {
  // The reader is new for each reply but shares reader_session, which holds the session strings
  // that earlier replies defined.
  BinaryXmlReader reader(&messages_.reader_session);
  HRESULT hr = reader.SetInput(payload);
  MessageHeaders headers;
  std::optional<Fault> fault;
  if (SUCCEEDED(hr)) {
    hr = ReadReplyMessage(reader, operation, request.message_id, &headers, result, &fault);
  }
  if (FAILED(hr) || !fault) return hr;
  if (error) {
    // Reasons go in last to first: A, B, C are added as C, B, A. The fault is moved into the error
    // only afterwards, since the loop still reads its texts.
    for (auto reason = fault->reasons.rbegin(); reason != fault->reasons.rend(); ++reason) {
      error->AddString(reason->text);
    }
    error->SetFault(std::move(*fault));
  }
  return WS_E_ENDPOINT_FAULT_RECEIVED;
}

HRESULT ServiceProxy::Call(const OperationDescription& operation, const void* request, void* result,
                           Heap& heap, const SendMessageCallback& on_send, Error* error) {
  HRESULT hr = Injected(Step::kCall, "the call could not be made", error);
  if (FAILED(hr)) return hr;
  if (state_ != ServiceProxyState::kOpen) {
    return state_ == ServiceProxyState::kFaulted ? WS_E_OBJECT_FAULTED : WS_E_INVALID_OPERATION;
  }
  std::chrono::milliseconds timeout = settings_.call_timeout;
  // A cap can only shorten the timeout: with the default 900000 ms, a cap of 2000 gives 2000 and
  // one of 1000000 changes nothing.
  if (const auto cap = testing::CallTimeoutCap()) timeout = std::min(timeout, *cap);
  // One deadline covers both sending and receiving. If sending takes 1 of the default 15 minutes,
  // 14 are left for the reply.
  const Deadline deadline = DeadlineAfter(timeout);
  GUID message_id{};
  CoCreateGuid(&message_id);
  // The message id in these headers is what ReadReplyMessage later compares with the reply's
  // relates_to.
  const MessageHeaders headers = RequestHeaders(operation.action(), url_, message_id);
  std::vector<std::uint8_t> payload;
  hr = WriteRequest(operation, request, headers, on_send, error, &payload);
  if (FAILED(hr)) return hr;  // nothing was sent: the session is as it was
  hr = channel_.Send(payload, deadline);
  if (SUCCEEDED(hr)) hr = channel_.Receive(&payload, deadline);
  if (FAILED(hr)) return Fail(hr, error);
  // The reply is charged to the heap before it is read, so one over the maximum is never decoded.
  // It then counts as unread below and faults the session.
  hr = heap.Charge(payload.size());
  if (SUCCEEDED(hr)) {
    hr = ReadReply(operation, headers, payload, result, error);
  } else if (error) {
    error->AddUtf8String("the reply is larger than the call's heap");
  }
  // A fault from the service is exempt because ReadReplyMessage has read its message to the end,
  // which keeps the dictionaries in step.
  if (FAILED(hr) && hr != WS_E_ENDPOINT_FAULT_RECEIVED) {
    // A reply left unread leaves this side's session dictionary out of step with the
    // service's: nothing more can be read on the session.
    channel_.Abort();
    state_ = ServiceProxyState::kFaulted;
    if (error) error->AddUtf8String("the reply could not be read");
  }
  return hr;
}

HRESULT ServiceProxy::Close(Error* error) {
  const HRESULT injected =
      Injected(Step::kCloseServiceProxy, "the service proxy could not be closed", error);
  // A faulted session, or one whose close a test has failed, is dropped without its end.
  const bool faulted = state_ == ServiceProxyState::kFaulted;
  // Aborting first makes the Close below drop the connection rather than end the session in order.
  // faulted was saved above because state_ is about to be overwritten.
  if (FAILED(injected) || faulted) channel_.Abort();
  HRESULT hr = channel_.Close(DeadlineAfter(settings_.close_timeout));
  state_ = ServiceProxyState::kClosed;
  // The armed failure outranks the rest, then a faulted session counts as closed, and only then
  // does the channel's own result matter.
  if (FAILED(injected)) return injected;
  if (faulted) return S_OK;
  if (FAILED(hr) && error) error->AddUtf8String(channel_.error_text());
  return hr;
}

HRESULT ReadReplyMessage(BinaryXmlReader& reader, const OperationDescription& operation,
                         std::string_view request_id, MessageHeaders* headers, void* result,
                         std::optional<Fault>* fault) {
  fault->reset();
  HRESULT hr = ReadEnvelopeHead(reader, headers, {});
  if (FAILED(hr)) return hr;
  // Only two ids that are both present and differ are rejected: request A with a reply to B fails,
  // while a reply that names no request passes.
  if (!request_id.empty() && !headers->relates_to.empty() && headers->relates_to != request_id) {
    return WS_E_INVALID_FORMAT;  // the answer to another request
  }
  // A fault is taken whatever its action: stacks give their dispatcher's faults actions of
  // their own.
  if (IsFault(reader)) {
    // The fault is emplaced before it is read, so a failed read leaves a partial one behind.
    // Callers must check the result before looking at *fault, as ReadReply does.
    hr = ReadFault(reader, &fault->emplace());
  } else if (headers->action == operation.reply_action()) {
    hr = ReadReplyBody(reader, operation, result);
  } else {
    hr = WS_E_INVALID_FORMAT;
  }
  if (FAILED(hr)) return hr;
  // The tail is read after a fault as well, so success means the whole envelope was well formed.
  return ReadEnvelopeTail(reader);
}

HRESULT CreateFaultFromError(const Error& error, HRESULT call_hr, FaultDisclosure disclosure,
                             Heap& heap, Fault* fault) {
  *fault = {};
  HRESULT hr = S_OK;
  // Asked directly rather than through Injected, as the error here is const and takes no text.
  if (ShouldFail(Step::kCreateFaultFromError, &hr)) return hr;
  if (SUCCEEDED(call_hr)) return E_INVALIDARG;
  Fault made;
  if (error.fault()) {
    // A fault from the service is copied whole, whatever the disclosure; disclosure governs only
    // the fault built below.
    made = *error.fault();
  } else {
    made.codes.push_back(ReceiverFaultCode());
    // With minimal disclosure the condition fails at once and the fault carries its code without
    // reasons.
    for (std::size_t i = 0; disclosure == FaultDisclosure::kFull && i < error.string_count(); ++i) {
      std::u16string_view text;
      hr = error.GetString(i, &text);
      if (FAILED(hr)) return hr;
      made.reasons.push_back({std::u16string(text), "en-US"});
    }
  }
  std::size_t size = 0;
  // Only the reason texts are counted, at two bytes a UTF-16 unit: reasons of 10 and 5 units
  // charge 30 bytes. The charge comes before *fault is set, so a full heap leaves the caller an
  // empty fault.
  for (const FaultReason& reason : made.reasons) size += reason.text.size() * sizeof(char16_t);
  hr = heap.Charge(size);
  if (FAILED(hr)) return hr;
  *fault = std::move(made);
  return S_OK;
}

}  // namespace soap
