// One client's session with the service: reads each request envelope, finds its operation by
// the action, checks the caller, runs the operation and answers its reply or a SOAP fault whose
// reason says what went wrong. Every call is logged. One object per session (it keeps the
// session's dictionaries); one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "service/operations/service_state.h"
#include "service/session/call_log.h"
#include "service/store/workspace_store.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"
#include "soap/listener.h"
#include "soap/session_dictionary.h"

namespace service {

class ServiceSession {
 public:
  // Requests are read within `quotas`.
  ServiceSession(WorkspaceStore& store, ServiceState& state, const soap::SessionPeer& peer,
                 CallLog& log, const soap::ReaderQuotas& quotas = {});
  ServiceSession(const ServiceSession&) = delete;
  ServiceSession& operator=(const ServiceSession&) = delete;

  // Answers one request envelope (a soap::MessageHandler). Fails, ending the session without a
  // reply, only when the envelope cannot be read (or its headers pass a quota): the session's
  // dictionary may then be out of step with the client's. A request the service cannot carry
  // out, or whose body passes a quota, is answered with a fault.
  HRESULT Answer(std::span<const std::uint8_t> request, std::vector<std::uint8_t>* reply);

 private:
  WorkspaceStore& store_;
  ServiceState& state_;
  const soap::SessionPeer peer_;
  const std::u16string user_;
  CallLog& log_;
  const soap::ReaderQuotas quotas_;
  soap::ReaderSession reader_session_;
  soap::WriterSession writer_session_;
  soap::BinaryXmlWriter writer_;
};

}  // namespace service
