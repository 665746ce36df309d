// SOAP 1.2 envelopes with the WS-Addressing 1.0 headers of a request-reply exchange on a session
// channel (SOAP 1.2 part 1 section 5; WS-Addressing 1.0 Core and SOAP Binding).
//
// A request as this side writes it, in the compact form of a Windows peer (names from the
// dictionaries, the message id as a unique-id record), with the headers in the order a WCF client
// sends them:
//   <s:Envelope xmlns:s="soap-envelope" xmlns:a="addressing">
//     <s:Header>
//       <a:Action s:mustUnderstand="1">action</a:Action>
//       custom headers
//       <a:MessageID>urn:uuid:...</a:MessageID>
//       <a:ReplyTo><a:Address>anonymous</a:Address></a:ReplyTo>
//       <a:To s:mustUnderstand="1">endpoint address</a:To>
//     </s:Header>
//     <s:Body>body</s:Body>
//   </s:Envelope>
// A reply carries Action (mustUnderstand) and RelatesTo, the request's MessageID.
//
// A reader takes every form a peer may send: either order of the namespace declarations, names
// inline or from the dictionaries, any of the addressing headers present or absent and in any
// order, headers it does not know (unless they must be understood).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/guid.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"

namespace soap {

inline constexpr std::string_view kSoapEnvelopeNamespace =
    "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view kAddressingNamespace = "http://www.w3.org/2005/08/addressing";
inline constexpr std::string_view kAnonymousAddress =
    "http://www.w3.org/2005/08/addressing/anonymous";

// The addressing headers of one message; an empty string is a header that does not travel.
struct MessageHeaders {
  std::string action;
  std::string message_id;  // a URI; this side makes "urn:uuid:" + a new GUID
  std::string relates_to;  // on a reply: the request's message id
  std::string reply_to;    // the ReplyTo address
  std::string to;          // the destination: the endpoint address

  friend bool operator==(const MessageHeaders&, const MessageHeaders&) = default;
};

// The headers of a request to `to`: Action, MessageID "urn:uuid:<message_id>", ReplyTo anonymous
// and To.
MessageHeaders RequestHeaders(std::string_view action, std::string_view to, const GUID& message_id);

// The headers of the reply to `request` with `action`: Action and RelatesTo the request's
// MessageID.
MessageHeaders ReplyHeaders(const MessageHeaders& request, std::string_view action);

// Writes header elements (zero or more) or body content at the writer's position.
using ContentWriter = std::function<HRESULT(BinaryXmlWriter& writer)>;

// Writes a whole envelope: the addressing headers of `headers` (Action and To with
// mustUnderstand), the custom headers that `custom_headers` writes (may be empty) after Action,
// then the body that `body` writes. A message id of the form "urn:uuid:<guid>" goes as a
// unique-id record, any other as text. The caller ends the message (BinaryXmlWriter::EndMessage).
// Fails with the first failure of the writer or a callback.
HRESULT WriteEnvelope(BinaryXmlWriter& writer, const MessageHeaders& headers,
                      const ContentWriter& custom_headers, const ContentWriter& body);

// Reads one header that is not an addressing header this reader knows. Called with the reader on
// the header's start element: either reads the whole header (leaving the reader on its end) and
// sets *understood, or leaves the reader where it is and *understood false.
using HeaderReader = std::function<HRESULT(BinaryXmlReader& reader, bool* understood)>;

// Reads an envelope from the start of the reader's input up to its body: the addressing headers
// into `headers` (cleared first), every other header through `custom_headers` (may be empty: no
// header is understood). Leaves the reader on the body's first child element, or on the Body's
// end element when the body is empty.
//
// WS_E_INVALID_FORMAT when the document is not a SOAP 1.2 envelope (another root, no Body,
// anything after the Body), for an addressing header that is malformed or comes twice, and for a
// header marked mustUnderstand that neither this reader nor `custom_headers` understands.
HRESULT ReadEnvelopeHead(BinaryXmlReader& reader, MessageHeaders* headers,
                         const HeaderReader& custom_headers);

// After the body (the reader on the end of the body's element, or on the Body's end when the
// body is empty), reads the end of the envelope and of the document. WS_E_INVALID_FORMAT for a
// second body element or anything else after it.
HRESULT ReadEnvelopeTail(BinaryXmlReader& reader);

}  // namespace soap
