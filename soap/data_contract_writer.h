// Writes data-contract values (see data_contract.h) with a binary XML writer.
#pragma once

#include "platform/errors.h"
#include "soap/binary_xml_writer.h"
#include "soap/data_contract.h"

namespace soap {

// Writes the fields of `value` (the record's shape) as the content of the element the caller
// has started: every field, in order, nil fields with xsi:nil="true". The "i" prefix names the
// XML Schema instance namespace and the "b" prefix the namespace of list items outside the
// list's own (string lists); the writer declares them where needed, so a caller that declares
// "i" on an outer element saves a declaration on each nil field.
//
// E_INVALIDARG for a value that cannot travel (an enumeration value that is not listed, text
// that is not UTF-16); any failure of the writer is passed on. On failure the writer holds a
// partial element and the message must be dropped.
HRESULT WriteRecord(BinaryXmlWriter& writer, const RecordDescription& record, const void* value);

}  // namespace soap
