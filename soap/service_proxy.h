// A service proxy: one client of a request-reply contract over a net.tcp session channel, made
// in the steps a caller of the platform takes:
//
//   Error::Create(&error);                          an error object for the call's texts
//   Heap::Create(max, trim, error, &heap);          what the reply is read onto
//   ServiceProxy::Create(settings, error, &proxy);  created
//   proxy->Open(url, error);                        open: connected, secured, acknowledged
//   proxy->Call(operation, &request, &result, *heap, on_send, error);
//   proxy->Close(error);                            closed
//   proxy.reset(); heap.reset(); error.reset();     freed
//
// A fault the service answers with fails the call with WS_E_ENDPOINT_FAULT_RECEIVED and is kept
// in the error object: CreateFaultFromError gives it back with its reason texts. Every step can be
// made to fail in a test through the injection points of fault_injection.h.
//
//   created --Open--> open --Close--> closed        a failed open, or a call that breaks the
//      |               |                   ^        session (time-out, broken connection, a reply
//      +----Open fails-+--> faulted --Close+        that cannot be read), leaves it faulted
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"
#include "soap/channel.h"
#include "soap/data_contract.h"
#include "soap/data_contract_operation.h"
#include "soap/envelope.h"
#include "soap/error.h"
#include "soap/fault.h"
#include "soap/heap.h"
#include "soap/message_session.h"

namespace soap {

// What a proxy is made from: the binding is always a net.tcp duplex session with SOAP 1.2,
// WS-Addressing 1.0 and binary XML with a session dictionary; the rest is set here.
struct ServiceProxySettings {
  SecurityMode security = SecurityMode::kNegotiate;  // with integrity and confidentiality
  NegotiateMechanisms mechanisms = NegotiateMechanisms::kAny;
  std::uint32_t max_message_size = 0xFFFFFFFF;  // of a reply
  // A call, from sending the request to the end of the reply (tests may cap it: see
  // testing::CapCallTimeout).
  std::chrono::milliseconds call_timeout{900000};
  // Opening (connection, handshake, preamble) and closing.
  std::chrono::milliseconds open_timeout{30000};
  std::chrono::milliseconds close_timeout{30000};
};

enum class ServiceProxyState : std::uint8_t {
  kCreated = 0,
  kOpen = 1,
  kFaulted = 2,
  kClosed = 3,
};

// A header a send callback may add: its element, and the C++ type of its value.
struct HeaderDescription {
  std::string_view local_name;
  std::string_view ns;
  const TypeDescription* type;
  std::size_t value_size;  // sizeof the type

  template <typename T>
  static constexpr HeaderDescription Of(std::string_view local_name, std::string_view ns) {
    return {local_name, ns, &kTypeOf<T>, sizeof(T)};
  }
};

// The request as a send callback sees it while its headers are written.
class RequestMessage {
 public:
  // Adds the header `header` holding `*value`, after the action header. E_INVALIDARG without a
  // value or when `value_size` is not the size of the header's type; the writer's failures; the
  // failure a test has armed at Step::kAddCustomHeader. The reason goes to `error` (may be null).
  HRESULT AddCustomHeader(const HeaderDescription& header, const void* value,
                          std::size_t value_size, Error* error);

 private:
  friend class ServiceProxy;
  explicit RequestMessage(BinaryXmlWriter& writer) : writer_(writer) {}

  BinaryXmlWriter& writer_;
};

// Called once per call while the request is written; its failure fails the call.
using SendMessageCallback = std::function<HRESULT(RequestMessage& message, Error* error)>;

class ServiceProxy {
 public:
  // A proxy in the created state. Fails where a test has armed Step::kCreateServiceProxy.
  // `error` may be null here and in every step below.
  static HRESULT Create(const ServiceProxySettings& settings, Error* error,
                        std::unique_ptr<ServiceProxy>* proxy);

  ServiceProxy(const ServiceProxy&) = delete;
  ServiceProxy& operator=(const ServiceProxy&) = delete;

  // Opens the session to `url` (net.tcp://host:port/path; also the To of every request). Only
  // from created (else WS_E_INVALID_OPERATION). Fails as ClientChannel::Open, and then leaves
  // the proxy faulted.
  HRESULT Open(std::string_view url, Error* error);

  // Sends `request` (the operation's request record) with the headers `on_send` adds (may be
  // empty), waits for the reply and reads its result into `result` (the operation's result,
  // holding its default; ignored when the operation returns nothing). Only when open
  // (WS_E_OBJECT_FAULTED when faulted, else WS_E_INVALID_OPERATION).
  //
  // Failures: the callback's; WS_E_ENDPOINT_FAULT_RECEIVED when the service answers with a
  // fault (kept in `error`, its reasons added as texts; the session stays usable);
  // WS_E_OPERATION_TIMED_OUT after the call timeout; WS_E_QUOTA_EXCEEDED for a reply over the
  // heap's maximum; the channel's failures (see channel.h); WS_E_INVALID_FORMAT for a reply that
  // cannot be read. All but the first two leave the proxy faulted.
  HRESULT Call(const OperationDescription& operation, const void* request, void* result, Heap& heap,
               const SendMessageCallback& on_send, Error* error);

  // Ends the session (see ClientChannel::Close); a faulted proxy's session is dropped and the
  // close succeeds, so that the call's own failure is what a caller reports. The proxy ends
  // closed whatever the result, also where a test has armed Step::kCloseServiceProxy (the
  // session is then dropped and the armed failure returned).
  HRESULT Close(Error* error);

  // Cuts short whatever the proxy waits for; thread-safe.
  void Abort() { channel_.Abort(); }

  ServiceProxyState state() const { return state_; }

 private:
  explicit ServiceProxy(const ServiceProxySettings& settings);

  HRESULT WriteRequest(const OperationDescription& operation, const void* request,
                       const MessageHeaders& headers, const SendMessageCallback& on_send,
                       Error* error, std::vector<std::uint8_t>* payload);
  HRESULT ReadReply(const OperationDescription& operation, const MessageHeaders& request,
                    std::span<const std::uint8_t> payload, void* result, Error* error);
  HRESULT Fail(HRESULT hr, Error* error);

  const ServiceProxySettings settings_;
  ClientChannel channel_;
  std::string url_;
  ServiceProxyState state_ = ServiceProxyState::kCreated;
  MessageSession messages_;  // lives as long as the connection
};

// Reads a whole reply of `operation` (the one way a reply is read, the proxy's included): its
// headers, then either the result into `result` (holding the result's default) or, when the body
// holds a fault, the fault into `*fault` (result untouched). `request_id` is the message id of
// the request it answers; empty accepts an answer to any request. WS_E_INVALID_FORMAT for a
// reply that relates to another request, for one that is not a fault and has another action
// than the operation's reply action, or as the envelope, body or fault readers fail.
HRESULT ReadReplyMessage(BinaryXmlReader& reader, const OperationDescription& operation,
                         std::string_view request_id, MessageHeaders* headers, void* result,
                         std::optional<Fault>* fault);

// How much of a failure a fault built from an error object tells.
enum class FaultDisclosure : std::uint8_t {
  kMinimal = 0,  // the code only
  kFull = 1,     // the code and every text as a reason
};

// The fault a failed call's `error` stands for: the fault the service sent, as it came; or, when
// none came, a Receiver fault whose reasons (with full disclosure) are the error's texts, most
// specific first. `call_hr` is the call's failure (E_INVALIDARG for a success). Fails where a
// test has armed Step::kCreateFaultFromError. `heap` is the call's.
HRESULT CreateFaultFromError(const Error& error, HRESULT call_hr, FaultDisclosure disclosure,
                             Heap& heap, Fault* fault);

}  // namespace soap
