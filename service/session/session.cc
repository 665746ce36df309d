/*
 * Turns the bytes of one request envelope into the bytes of one reply. Answer reads the head,
 * finds the operation by its action and lets that operation's handler read the body and write the
 * result; a Status carries a refusal to ToFault, which makes the SOAP fault. The reader is new for
 * each message while the session dictionaries last as long as the object, so messages must be
 * answered in the order they came.
 */
#include "service/session/session.h"

#include <chrono>
#include <optional>

#include "platform/text.h"
#include "server/contract/messages.h"
#include "service/session/operation_table.h"
#include "soap/fault.h"

namespace service {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

// The client asked for something wrong (Sender), or the service failed (Receiver).
soap::Fault ToFault(const Status& status) {
  // A code not listed here blames the sender, so a new code for a failure of the service itself
  // has to be added.
  const bool receiver = status.code() == StatusCode::kIoError ||
                        status.code() == StatusCode::kDatabaseError ||
                        status.code() == StatusCode::kOutOfMemory;
  soap::Fault fault;
  fault.codes.push_back(receiver ? soap::ReceiverFaultCode() : soap::SenderFaultCode());
  fault.reasons.push_back({platform::Utf8ToUtf16(status.message()), "en-US"});
  return fault;
}

}  // namespace

ServiceSession::ServiceSession(WorkspaceStore& store, ServiceState& state,
                               const soap::SessionPeer& peer, CallLog& log,
                               const soap::ReaderQuotas& quotas)
    : store_(store),
      state_(state),
      peer_(peer),
      user_(platform::Utf8ToUtf16(peer.user)),
      log_(log),
      quotas_(quotas),
      writer_(&writer_session_) {}

HRESULT ServiceSession::Answer(std::span<const std::uint8_t> request,
                               std::vector<std::uint8_t>* reply) {
  const auto start = std::chrono::steady_clock::now();
  soap::BinaryXmlReader reader(&reader_session_, quotas_);
  soap::MessageHeaders headers;
  std::optional<DWORD> process_id;
  HRESULT hr = reader.SetInput(request);
  if (SUCCEEDED(hr)) hr = contract::ReadRequestHead(reader, &headers, &process_id);
  // `reply` is still untouched here, and the action may not have been read, hence the fixed name
  // in the log.
  if (FAILED(hr)) {
    const std::string why = hr == WS_E_QUOTA_EXCEEDED
                                ? "the envelope has " +
                                      std::string(QuotaPassed(reader.exceeded_quota()))
                                : std::string("the envelope could not be read");
    log_.Record("(unreadable request)", std::chrono::steady_clock::now() - start,
                why + "; the session ends", peer_.user);
    return hr;
  }

  const soap::OperationDescription* operation = contract::FindOperationByAction(headers.action);
  const std::string name = operation ? std::string(operation->name()) : headers.action;
  Status status;
  writer_.Reset();
  if (!operation) {
    status = Status(StatusCode::kInvalidArgument,
                    "The service has no operation for the action '" + headers.action + "'.");
  } else if (peer_.security == soap::SecurityMode::kNegotiate && peer_.user.empty()) {
    // Negotiate may let an anonymous client through; the service serves only named users.
    status = Status(StatusCode::kInvalidArgument,
                    "The service answers only callers who signed in; this session is anonymous.");
  } else {
    // The handler goes on with the same reader, which ReadRequestHead has already taken past the
    // head.
    Call call{store_, state_, user_, peer_.gone};
    status = HandlerOf(contract::IdOf(*operation))(call, reader, headers, writer_);
  }

  if (status.ok()) hr = writer_.EndMessage(reply);
  // A refusal leaves `hr` a success from reading the head, so the status is tested as well. From
  // here `hr` tells only whether the fault was written: a refused request still returns success.
  if (!status.ok() || FAILED(hr)) {
    if (status.ok()) status = Status(StatusCode::kIoError, "The answer could not be written.");
    writer_.Reset();  // a partial reply leaves no session strings behind
    hr = contract::WriteFaultMessage(writer_, headers, ToFault(status));
    if (SUCCEEDED(hr)) hr = writer_.EndMessage(reply);
  }
  log_.Record(name, std::chrono::steady_clock::now() - start, status.message(), peer_.user);
  return hr;
}

}  // namespace service
