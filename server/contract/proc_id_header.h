// The ProcId header every request carries: the process id of the process the extension runs in,
// an unsigned int in the service namespace, not marked mustUnderstand, with no other attributes.
//
//   <ProcId xmlns="http://www.venmark.com/ws/2014/02/11/Tarn">4242</ProcId>
#pragma once

#include "platform/errors.h"
#include "platform/types.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"

namespace RuvuvOdorazazavOD::contract {

// Writes the header at the writer's position (inside s:Header); fails as the writer does.
HRESULT WriteProcIdHeader(soap::BinaryXmlWriter& writer, DWORD process_id);

// True when the reader is on the start of a ProcId header.
bool IsProcIdHeader(const soap::BinaryXmlReader& reader);

// Reads the ProcId header the reader is on, leaving the reader on its end; *process_id is set
// only on success. WS_E_INVALID_OPERATION when the reader is not on one, WS_E_INVALID_FORMAT
// when its value is not an unsigned int.
HRESULT ReadProcIdHeader(soap::BinaryXmlReader& reader, DWORD* process_id);

}  // namespace RuvuvOdorazazavOD::contract
