// SOAP 1.2 envelope and WS-Addressing 1.0 headers: writer first, then reader.
#include "soap/envelope.h"

#include <cctype>

#include "platform/text.h"
#include "soap/data_contract_reader.h"
#include "soap/xml_lexical.h"

namespace soap {
namespace {

constexpr std::string_view kMessageIdScheme = "urn:uuid:";

// Writing

std::optional<GUID> GuidOfMessageId(std::string_view message_id) {
  if (!message_id.starts_with(kMessageIdScheme)) return std::nullopt;
  return platform::ParseGuid(platform::Utf8ToUtf16(message_id.substr(kMessageIdScheme.size())));
}

HRESULT WriteMustUnderstand(BinaryXmlWriter& writer) {
  HRESULT hr = writer.WriteStartAttribute("s", "mustUnderstand", kSoapEnvelopeNamespace);
  if (FAILED(hr)) return hr;
  hr = writer.WriteInt64(1);
  if (FAILED(hr)) return hr;
  return writer.WriteEndAttribute();
}

// A message id as the unique-id record when it is a "urn:uuid:" GUID.
HRESULT WriteMessageIdText(BinaryXmlWriter& writer, std::string_view message_id) {
  std::optional<GUID> guid = GuidOfMessageId(message_id);
  return guid ? writer.WriteUniqueId(*guid) : writer.WriteUtf8Text(message_id);
}

enum class HeaderValue { kUri, kMessageId };

// One addressing header holding `value`; URIs go as dictionary text, so that an action or an
// address repeated on a connection costs one id.
HRESULT WriteAddressingHeader(BinaryXmlWriter& writer, std::string_view name,
                              std::string_view value, HeaderValue kind, bool must_understand) {
  if (value.empty()) return S_OK;
  HRESULT hr = writer.WriteStartElement("a", name, kAddressingNamespace);
  if (FAILED(hr)) return hr;
  if (must_understand) {
    hr = WriteMustUnderstand(writer);
    if (FAILED(hr)) return hr;
  }
  hr = kind == HeaderValue::kMessageId ? WriteMessageIdText(writer, value)
                                       : writer.WriteDictionaryText(value);
  if (FAILED(hr)) return hr;
  return writer.WriteEndElement();
}

HRESULT WriteReplyTo(BinaryXmlWriter& writer, std::string_view address) {
  if (address.empty()) return S_OK;
  HRESULT hr = writer.WriteStartElement("a", "ReplyTo", kAddressingNamespace);
  if (FAILED(hr)) return hr;
  hr = WriteAddressingHeader(writer, "Address", address, HeaderValue::kUri, false);
  if (FAILED(hr)) return hr;
  return writer.WriteEndElement();
}

HRESULT WriteHeaders(BinaryXmlWriter& writer, const MessageHeaders& headers,
                     const ContentWriter& custom_headers) {
  HRESULT hr = WriteAddressingHeader(writer, "Action", headers.action, HeaderValue::kUri, true);
  if (FAILED(hr)) return hr;
  if (custom_headers) {
    hr = custom_headers(writer);
    if (FAILED(hr)) return hr;
  }
  hr = WriteAddressingHeader(writer, "MessageID", headers.message_id, HeaderValue::kMessageId,
                             false);
  if (FAILED(hr)) return hr;
  hr = WriteAddressingHeader(writer, "RelatesTo", headers.relates_to, HeaderValue::kMessageId,
                             false);
  if (FAILED(hr)) return hr;
  hr = WriteReplyTo(writer, headers.reply_to);
  if (FAILED(hr)) return hr;
  return WriteAddressingHeader(writer, "To", headers.to, HeaderValue::kUri, true);
}

// Reading

HRESULT ReadUtf8Value(BinaryXmlReader& reader, std::string* value) {
  std::u16string text;
  HRESULT hr = reader.ReadElementValue(&text);
  if (FAILED(hr)) return hr;
  *value = platform::Utf16ToUtf8(text);
  return S_OK;
}

bool MustBeUnderstood(const BinaryXmlReader& reader) {
  const Attribute* attribute = reader.FindAttribute("mustUnderstand", kSoapEnvelopeNamespace);
  return attribute && TextIsTrue(attribute->value);
}

// An endpoint reference: its Address, passing over reference parameters and metadata.
HRESULT ReadEndpointReference(BinaryXmlReader& reader, std::string* address) {
  bool has_address = false;
  HRESULT hr = ReadChildElements(reader, [&] {
    if (!reader.IsStartElement("Address", kAddressingNamespace)) return reader.Skip();
    if (has_address) return WS_E_INVALID_FORMAT;
    has_address = true;
    return ReadUtf8Value(reader, address);
  });
  if (FAILED(hr)) return hr;
  return has_address ? S_OK : WS_E_INVALID_FORMAT;
}

// The addressing header the reader is on, when it is one of the known ones: its value's place
// in `headers`, or null.
std::string* KnownHeader(const BinaryXmlReader& reader, MessageHeaders* headers) {
  if (reader.ns() != kAddressingNamespace) return nullptr;
  std::string_view name = reader.local_name();
  if (name == "Action") return &headers->action;
  if (name == "MessageID") return &headers->message_id;
  if (name == "RelatesTo") return &headers->relates_to;
  if (name == "ReplyTo") return &headers->reply_to;
  if (name == "To") return &headers->to;
  return nullptr;
}

HRESULT ReadHeader(BinaryXmlReader& reader, MessageHeaders* headers,
                   const HeaderReader& custom_headers) {
  if (std::string* value = KnownHeader(reader, headers)) {
    // A header that came already (or came empty) is not taken twice.
    if (!value->empty()) return WS_E_INVALID_FORMAT;
    HRESULT hr = value == &headers->reply_to ? ReadEndpointReference(reader, value)
                                             : ReadUtf8Value(reader, value);
    if (FAILED(hr)) return hr;
    return value->empty() ? WS_E_INVALID_FORMAT : S_OK;
  }
  bool understood = false;
  if (custom_headers) {
    HRESULT hr = custom_headers(reader, &understood);
    if (FAILED(hr)) return hr;
  }
  if (understood) return S_OK;
  if (MustBeUnderstood(reader)) return WS_E_INVALID_FORMAT;
  return reader.Skip();
}

HRESULT ReadHeaders(BinaryXmlReader& reader, MessageHeaders* headers,
                    const HeaderReader& custom_headers) {
  return ReadChildElements(reader, [&] { return ReadHeader(reader, headers, custom_headers); });
}

// Expects the end of the element at `depth`.
HRESULT ReadEnd(BinaryXmlReader& reader, std::size_t depth) {
  HRESULT hr = ReadToContent(reader);
  if (FAILED(hr)) return hr;
  return reader.kind() == NodeKind::kEndElement && reader.depth() == depth ? S_OK
                                                                           : WS_E_INVALID_FORMAT;
}

constexpr std::size_t kEnvelopeDepth = 1;
constexpr std::size_t kBodyDepth = 2;

}  // namespace

MessageHeaders RequestHeaders(std::string_view action, std::string_view to,
                              const GUID& message_id) {
  MessageHeaders headers;
  headers.action = action;
  headers.message_id = std::string(kMessageIdScheme) +
                       platform::Utf16ToUtf8(platform::GuidToString(message_id).substr(1, 36));
  for (char& c : headers.message_id) c = static_cast<char>(std::tolower(c));
  headers.reply_to = kAnonymousAddress;
  headers.to = to;
  return headers;
}

MessageHeaders ReplyHeaders(const MessageHeaders& request, std::string_view action) {
  MessageHeaders headers;
  headers.action = action;
  headers.relates_to = request.message_id;
  return headers;
}

HRESULT WriteEnvelope(BinaryXmlWriter& writer, const MessageHeaders& headers,
                      const ContentWriter& custom_headers, const ContentWriter& body) {
  HRESULT hr = writer.WriteStartElement("s", "Envelope", kSoapEnvelopeNamespace);
  if (FAILED(hr)) return hr;
  hr = writer.WriteXmlnsAttribute("a", kAddressingNamespace);
  if (FAILED(hr)) return hr;
  hr = writer.WriteStartElement("s", "Header", kSoapEnvelopeNamespace);
  if (FAILED(hr)) return hr;
  hr = WriteHeaders(writer, headers, custom_headers);
  if (FAILED(hr)) return hr;
  hr = writer.WriteEndElement();
  if (FAILED(hr)) return hr;
  hr = writer.WriteStartElement("s", "Body", kSoapEnvelopeNamespace);
  if (FAILED(hr)) return hr;
  if (body) {
    hr = body(writer);
    if (FAILED(hr)) return hr;
  }
  hr = writer.WriteEndElement();
  if (FAILED(hr)) return hr;
  return writer.WriteEndElement();
}

HRESULT ReadEnvelopeHead(BinaryXmlReader& reader, MessageHeaders* headers,
                         const HeaderReader& custom_headers) {
  *headers = {};
  HRESULT hr = ReadToContent(reader);
  if (FAILED(hr)) return hr;
  if (!reader.IsStartElement("Envelope", kSoapEnvelopeNamespace)) return WS_E_INVALID_FORMAT;
  hr = ReadToContent(reader);
  if (FAILED(hr)) return hr;
  if (reader.IsStartElement("Header", kSoapEnvelopeNamespace)) {
    hr = ReadHeaders(reader, headers, custom_headers);
    if (FAILED(hr)) return hr;
    hr = ReadToContent(reader);
    if (FAILED(hr)) return hr;
  }
  if (!reader.IsStartElement("Body", kSoapEnvelopeNamespace)) return WS_E_INVALID_FORMAT;
  hr = ReadToContent(reader);
  if (FAILED(hr)) return hr;
  return reader.kind() == NodeKind::kStartElement || reader.kind() == NodeKind::kEndElement
             ? S_OK
             : WS_E_INVALID_FORMAT;
}

HRESULT ReadEnvelopeTail(BinaryXmlReader& reader) {
  if (reader.kind() != NodeKind::kEndElement) return WS_E_INVALID_OPERATION;
  HRESULT hr;
  if (reader.depth() != kBodyDepth) {
    hr = ReadEnd(reader, kBodyDepth);
    if (FAILED(hr)) return hr;
  }
  hr = ReadEnd(reader, kEnvelopeDepth);
  if (FAILED(hr)) return hr;
  hr = ReadToContent(reader);
  if (FAILED(hr)) return hr;
  return reader.kind() == NodeKind::kEndOfDocument ? S_OK : WS_E_INVALID_FORMAT;
}

}  // namespace soap
