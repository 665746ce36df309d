// One envelope of a session read with the project's own stack: the string table into the
// sender's session dictionary, the addressing headers and a fault through the envelope and fault
// readers, then the whole document as XML text.
#pragma once

#include <cstdint>
#include <span>

#include "soap/binary_xml_reader.h"
#include "soap/session_dictionary.h"
#include "wire/wire_record.h"
#include "wire/xml_text.h"

namespace wire {

// Reads `payload` (a sized envelope's bytes) into `envelope` with `reader`, a reader of the
// sender's `session` kept from one message to the next. A payload that cannot be read is not a
// failure of the session: `envelope.error` says what is wrong, and `xml` holds what was read
// before it. The string table is taken once, whatever follows, so that the next message of the
// session resolves its ids as the receiver did.
void DecodeEnvelope(std::span<const std::uint8_t> payload, soap::ReaderSession& session,
                    soap::BinaryXmlReader& reader, XmlStyle style, Envelope* envelope);

}  // namespace wire
