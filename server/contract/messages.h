// Whole messages of the service contract: envelope, addressing headers, the ProcId header and
// the body, for the client's side (requests out, replies in) and the service's (the reverse).
// A reply is read as the service proxy reads it (soap::ReadReplyMessage).
//
// Each message is one document of a binary XML writer or reader; a session's dictionary, when
// the writer or reader has one, is the caller's (BinaryXmlWriter::EndMessage ends the message).
#pragma once

#include <optional>

#include "platform/errors.h"
#include "platform/types.h"
#include "server/contract/operations.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"
#include "soap/data_contract_operation.h"
#include "soap/envelope.h"
#include "soap/fault.h"
#include "soap/service_proxy.h"

namespace RuvuvOdorazazavOD::contract {

// A request of `operation` with `headers` (RequestHeaders: its action must be the operation's),
// the ProcId header holding `process_id`, and `request` (the operation's request record).
HRESULT WriteRequestMessage(soap::BinaryXmlWriter& writer,
                            const soap::OperationDescription& operation,
                            const soap::MessageHeaders& headers, DWORD process_id,
                            const void* request);

// The reply of `operation` to a request with `headers`: reply action and RelatesTo, and
// `result` (the operation's result; ignored when it returns nothing).
HRESULT WriteReplyMessage(soap::BinaryXmlWriter& writer,
                          const soap::OperationDescription& operation,
                          const soap::MessageHeaders& request_headers, const void* result);

// A fault in reply to a request with `headers`.
HRESULT WriteFaultMessage(soap::BinaryXmlWriter& writer,
                          const soap::MessageHeaders& request_headers, const soap::Fault& fault);

// Reads a request up to its body: the headers, and the ProcId header's value (nullopt when the
// request has none). Leaves the reader on the body's first element (or the Body's end); the
// service then finds the operation by the action, reads the body (ReadRequestBody) and the end
// (soap::ReadEnvelopeTail). Fails as soap::ReadEnvelopeHead, and WS_E_INVALID_FORMAT for a
// ProcId that is not an unsigned int or comes twice.
HRESULT ReadRequestHead(soap::BinaryXmlReader& reader, soap::MessageHeaders* headers,
                        std::optional<DWORD>* process_id);

// Typed forms.
template <typename Op>
HRESULT WriteRequestMessage(soap::BinaryXmlWriter& writer, Op, const soap::MessageHeaders& headers,
                            DWORD process_id, const typename Op::Request& request) {
  return WriteRequestMessage(writer, Describe(Op::Id), headers, process_id, &request);
}
template <typename Op>
HRESULT WriteReplyMessage(soap::BinaryXmlWriter& writer, Op,
                          const soap::MessageHeaders& request_headers,
                          const typename Op::Result& result) {
  return WriteReplyMessage(writer, Describe(Op::Id), request_headers, &result);
}
// A whole reply of `op` to any request, read as the service proxy reads every reply
// (soap::ReadReplyMessage).
template <typename Op>
HRESULT ReadReplyMessage(soap::BinaryXmlReader& reader, Op op, soap::MessageHeaders* headers,
                         typename Op::Result* result, std::optional<soap::Fault>* fault) {
  return soap::ReadReplyMessage(reader, Describe(op.Id), {}, headers, result, fault);
}

}  // namespace RuvuvOdorazazavOD::contract
