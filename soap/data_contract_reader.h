// Reads data-contract values (see data_contract.h) from a binary XML reader.
#pragma once

#include "platform/errors.h"
#include "soap/binary_xml_reader.h"
#include "soap/data_contract.h"

namespace soap {

// Reads the start element the reader is on as a record of `record`, into `value` (the record's
// shape, holding its defaults: fields that do not travel keep them), and leaves the reader on
// the element's end. The element's own name is the caller's to check.
//
// WS_E_INVALID_FORMAT when the content breaks the record's rules: a child the description does
// not list where a field or the end is expected (also a field out of order or repeated), text
// between fields, nil where the field may not be nil, an xsi:type naming another type, a value
// that does not parse as its type, an enumeration name not listed. Any failure of the reader
// itself is passed on. On failure `value` may hold part of the record.
HRESULT ReadRecord(BinaryXmlReader& reader, const RecordDescription& record, void* value);

// True for text that is only XML whitespace (or empty), which readers pass over between elements.
bool IsWhitespace(const TextValue& text);

// Moves to the next node that is not such whitespace; fails as BinaryXmlReader::Read.
HRESULT ReadToContent(BinaryXmlReader& reader);

// From a start element, calls `read_child()` on each child element, which must leave the reader
// on that child's end, and stops on the element's own end. Whitespace between the children is
// passed over; other text is WS_E_INVALID_FORMAT. Stops at the first failure.
template <typename ReadChild>
HRESULT ReadChildElements(BinaryXmlReader& reader, ReadChild&& read_child) {
  for (;;) {
    HRESULT hr = ReadToContent(reader);
    if (FAILED(hr)) return hr;
    if (reader.kind() == NodeKind::kEndElement) return S_OK;
    if (reader.kind() != NodeKind::kStartElement) return WS_E_INVALID_FORMAT;
    hr = read_child();
    if (FAILED(hr)) return hr;
  }
}

}  // namespace soap
