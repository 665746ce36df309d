#include "wire/envelope_decoder.h"

#include "platform/text.h"
#include "soap/envelope.h"
#include "soap/fault.h"

namespace wire {
namespace {

// Every header is shown, none is judged: a tool understands them all.
HRESULT PassOverHeader(soap::BinaryXmlReader& reader, bool* understood) {
  *understood = true;
  return reader.Skip();
}

// The addressing headers and the fault, if any; false when the document is no SOAP 1.2 envelope.
bool ReadHead(soap::BinaryXmlReader& reader, Envelope* envelope) {
  soap::MessageHeaders headers;
  if (FAILED(soap::ReadEnvelopeHead(reader, &headers, PassOverHeader))) return false;
  envelope->action = headers.action;
  envelope->message_id = headers.message_id;
  envelope->relates_to = headers.relates_to;
  if (!soap::IsFault(reader)) return true;
  envelope->fault = true;
  soap::Fault fault;
  if (SUCCEEDED(soap::ReadFault(reader, &fault)) && !fault.reasons.empty()) {
    envelope->fault_reason = platform::Utf16ToUtf8(fault.reasons.front().text);
  }
  return true;
}

}  // namespace

void DecodeEnvelope(std::span<const std::uint8_t> payload, soap::ReaderSession& session,
                    soap::BinaryXmlReader& reader, XmlStyle style, Envelope* envelope) {
  const std::size_t known = session.size();
  std::span<const std::uint8_t> document = payload;
  if (FAILED(session.ReadStringTable(&document))) {
    envelope->error = "its session dictionary table is malformed or over the session's limits";
    return;
  }
  for (std::size_t index = known; index < session.size(); ++index) {
    auto id = static_cast<std::uint32_t>(2 * index + 1);
    envelope->new_strings.push_back({id, std::string(*session.Find(id))});
  }
  reader.SetDocument(document);
  const bool envelope_read = ReadHead(reader, envelope);
  reader.SetDocument(document);
  // Indented text takes four to five times the room of the records it shows: room for it at
  // once, rather than growing it several times.
  envelope->xml.reserve(5 * document.size());
  if (FAILED(AppendXmlText(reader, style, "", &envelope->xml))) {
    envelope->error = "malformed binary XML after the text shown";
  } else if (!envelope_read) {
    envelope->error = "not a SOAP 1.2 envelope with well-formed addressing headers";
  }
}

}  // namespace wire
