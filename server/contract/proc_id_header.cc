#include "server/contract/proc_id_header.h"

#include "server/contract/service_namespace.h"

namespace RuvuvOdorazazavOD::contract {

constexpr std::string_view kProcId = "ProcId";

HRESULT WriteProcIdHeader(soap::BinaryXmlWriter& writer, DWORD process_id) {
  HRESULT hr = writer.WriteStartElement("", kProcId, kServiceNamespace);
  if (FAILED(hr)) return hr;
  hr = writer.WriteInt64(process_id);
  if (FAILED(hr)) return hr;
  return writer.WriteEndElement();
}

bool IsProcIdHeader(const soap::BinaryXmlReader& reader) {
  return reader.IsStartElement(kProcId, kServiceNamespace);
}

HRESULT ReadProcIdHeader(soap::BinaryXmlReader& reader, DWORD* process_id) {
  if (!IsProcIdHeader(reader)) return WS_E_INVALID_OPERATION;
  return reader.ReadElementValue(process_id);
}

}  // namespace RuvuvOdorazazavOD::contract
