#include "server/contract/messages.h"

#include "server/contract/proc_id_header.h"

namespace RuvuvOdorazazavOD::contract {

HRESULT WriteRequestMessage(soap::BinaryXmlWriter& writer,
                            const soap::OperationDescription& operation,
                            const soap::MessageHeaders& headers, DWORD process_id,
                            const void* request) {
  return soap::WriteEnvelope(
      writer, headers,
      [process_id](soap::BinaryXmlWriter& w) { return WriteProcIdHeader(w, process_id); },
      [&](soap::BinaryXmlWriter& w) { return soap::WriteRequestBody(w, operation, request); });
}

HRESULT WriteReplyMessage(soap::BinaryXmlWriter& writer,
                          const soap::OperationDescription& operation,
                          const soap::MessageHeaders& request_headers, const void* result) {
  return soap::WriteEnvelope(
      writer, soap::ReplyHeaders(request_headers, operation.reply_action()), {},
      [&](soap::BinaryXmlWriter& w) { return soap::WriteReplyBody(w, operation, result); });
}

HRESULT WriteFaultMessage(soap::BinaryXmlWriter& writer,
                          const soap::MessageHeaders& request_headers, const soap::Fault& fault) {
  return soap::WriteEnvelope(writer, soap::ReplyHeaders(request_headers, soap::kFaultAction), {},
                             [&](soap::BinaryXmlWriter& w) { return soap::WriteFault(w, fault); });
}

HRESULT ReadRequestHead(soap::BinaryXmlReader& reader, soap::MessageHeaders* headers,
                        std::optional<DWORD>* process_id) {
  process_id->reset();
  return soap::ReadEnvelopeHead(reader, headers,
                                [process_id](soap::BinaryXmlReader& r, bool* understood) {
                                  *understood = IsProcIdHeader(r);
                                  if (!*understood) return S_OK;
                                  if (process_id->has_value()) return WS_E_INVALID_FORMAT;
                                  DWORD value = 0;
                                  HRESULT hr = ReadProcIdHeader(r, &value);
                                  if (SUCCEEDED(hr)) *process_id = value;
                                  return hr;
                                });
}

}  // namespace RuvuvOdorazazavOD::contract
