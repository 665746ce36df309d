// SOAP 1.2 faults: writer first, then reader.
#include "soap/fault.h"

#include "platform/text.h"
#include "soap/data_contract_reader.h"
#include "soap/envelope.h"

namespace soap {
namespace {

// The prefix a code value outside the envelope namespace is written with.
constexpr std::string_view kCodePrefix = "f";

// Writing

HRESULT WriteCodeValue(BinaryXmlWriter& writer, const QualifiedName& code) {
  HRESULT hr = writer.WriteStartElement("s", "Value", kSoapEnvelopeNamespace);
  if (FAILED(hr)) return hr;
  if (code.ns.empty()) {
    hr = writer.WriteUtf8Text(code.local_name);
  } else if (code.ns == kSoapEnvelopeNamespace) {
    hr = writer.WriteQName("s", code.local_name);
  } else {
    hr = writer.WriteXmlnsAttribute(kCodePrefix, code.ns);
    if (SUCCEEDED(hr)) hr = writer.WriteQName(kCodePrefix, code.local_name);
  }
  if (FAILED(hr)) return hr;
  return writer.WriteEndElement();
}

// Code holds the first value; each further value is a Subcode inside the one before.
HRESULT WriteCode(BinaryXmlWriter& writer, const std::vector<QualifiedName>& codes) {
  HRESULT hr = writer.WriteStartElement("s", "Code", kSoapEnvelopeNamespace);
  for (std::size_t i = 0; SUCCEEDED(hr) && i < codes.size(); ++i) {
    if (i > 0) hr = writer.WriteStartElement("s", "Subcode", kSoapEnvelopeNamespace);
    if (SUCCEEDED(hr)) hr = WriteCodeValue(writer, codes[i]);
  }
  for (std::size_t i = 0; SUCCEEDED(hr) && i < codes.size(); ++i) hr = writer.WriteEndElement();
  return hr;
}

HRESULT WriteReason(BinaryXmlWriter& writer, const std::vector<FaultReason>& reasons) {
  HRESULT hr = writer.WriteStartElement("s", "Reason", kSoapEnvelopeNamespace);
  for (const FaultReason& reason : reasons) {
    if (SUCCEEDED(hr)) hr = writer.WriteStartElement("s", "Text", kSoapEnvelopeNamespace);
    if (SUCCEEDED(hr)) hr = writer.WriteStartAttribute("xml", "lang", kXmlNamespace);
    if (SUCCEEDED(hr)) hr = writer.WriteUtf8Text(reason.lang);
    if (SUCCEEDED(hr)) hr = writer.WriteEndAttribute();
    if (SUCCEEDED(hr)) hr = writer.WriteText(reason.text);
    if (SUCCEEDED(hr)) hr = writer.WriteEndElement();
  }
  if (FAILED(hr)) return hr;
  return writer.WriteEndElement();
}

// Reading

// Moves to the next child of the current element: a start element, or the end of the element.
HRESULT ReadToChild(BinaryXmlReader& reader) {
  HRESULT hr = ReadToContent(reader);
  if (FAILED(hr)) return hr;
  return reader.kind() == NodeKind::kStartElement || reader.kind() == NodeKind::kEndElement
             ? S_OK
             : WS_E_INVALID_FORMAT;
}

// A code value "prefix:local" (or "local"), its prefix resolved where it was written.
HRESULT ReadCodeValue(BinaryXmlReader& reader, QualifiedName* code) {
  std::u16string text;
  HRESULT hr = reader.ReadElementValue(&text);
  if (FAILED(hr)) return hr;
  std::string qname = platform::Utf16ToUtf8(text);
  std::size_t colon = qname.find(':');
  std::string_view prefix =
      colon == std::string::npos ? "" : std::string_view(qname).substr(0, colon);
  std::optional<std::string_view> ns = reader.LookupNamespace(prefix);
  code->local_name = colon == std::string::npos ? qname : qname.substr(colon + 1);
  if (!ns || code->local_name.empty()) return WS_E_INVALID_FORMAT;
  code->ns = *ns;
  return S_OK;
}

// The content of a Code or Subcode: a Value, then at most one Subcode.
HRESULT ReadCode(BinaryXmlReader& reader, std::vector<QualifiedName>* codes) {
  HRESULT hr = ReadToChild(reader);
  if (FAILED(hr)) return hr;
  if (!reader.IsStartElement("Value", kSoapEnvelopeNamespace)) return WS_E_INVALID_FORMAT;
  hr = ReadCodeValue(reader, &codes->emplace_back());
  if (FAILED(hr)) return hr;
  hr = ReadToChild(reader);
  if (FAILED(hr)) return hr;
  if (reader.IsStartElement("Subcode", kSoapEnvelopeNamespace)) {
    hr = ReadCode(reader, codes);
    if (FAILED(hr)) return hr;
    hr = ReadToChild(reader);
    if (FAILED(hr)) return hr;
  }
  return reader.kind() == NodeKind::kEndElement ? S_OK : WS_E_INVALID_FORMAT;
}

HRESULT ReadReason(BinaryXmlReader& reader, std::vector<FaultReason>* reasons) {
  return ReadChildElements(reader, [&] {
    if (!reader.IsStartElement("Text", kSoapEnvelopeNamespace)) return WS_E_INVALID_FORMAT;
    FaultReason& reason = reasons->emplace_back();
    if (const Attribute* lang = reader.FindAttribute("lang", kXmlNamespace)) {
      if (lang->value.kind == TextKind::kUtf8) {
        reason.lang = lang->value.utf8;
      } else if (lang->value.kind != TextKind::kEmpty) {
        return WS_E_INVALID_FORMAT;
      }
    }
    return reader.ReadElementValue(&reason.text);
  });
}

}  // namespace

QualifiedName SenderFaultCode() {
  return {std::string(kSoapEnvelopeNamespace), "Sender"};
}

QualifiedName ReceiverFaultCode() {
  return {std::string(kSoapEnvelopeNamespace), "Receiver"};
}

HRESULT WriteFault(BinaryXmlWriter& writer, const Fault& fault) {
  if (fault.codes.empty()) return E_INVALIDARG;
  HRESULT hr = writer.WriteStartElement("s", "Fault", kSoapEnvelopeNamespace);
  if (FAILED(hr)) return hr;
  hr = WriteCode(writer, fault.codes);
  if (FAILED(hr)) return hr;
  hr = WriteReason(writer, fault.reasons);
  if (FAILED(hr)) return hr;
  return writer.WriteEndElement();
}

bool IsFault(const BinaryXmlReader& reader) {
  return reader.IsStartElement("Fault", kSoapEnvelopeNamespace);
}

// Children in order: Code, then Reason, then any of Node, Role and Detail, which are passed over.
HRESULT ReadFault(BinaryXmlReader& reader, Fault* fault) {
  *fault = {};
  if (!IsFault(reader)) return WS_E_INVALID_OPERATION;
  HRESULT hr = ReadToChild(reader);
  if (FAILED(hr)) return hr;
  if (!reader.IsStartElement("Code", kSoapEnvelopeNamespace)) return WS_E_INVALID_FORMAT;
  hr = ReadCode(reader, &fault->codes);
  if (FAILED(hr)) return hr;
  hr = ReadToChild(reader);
  if (FAILED(hr)) return hr;
  if (reader.IsStartElement("Reason", kSoapEnvelopeNamespace)) {
    hr = ReadReason(reader, &fault->reasons);
    if (FAILED(hr)) return hr;
    hr = ReadToChild(reader);
    if (FAILED(hr)) return hr;
  }
  for (std::string_view optional : {"Node", "Role", "Detail"}) {
    if (reader.IsStartElement(optional, kSoapEnvelopeNamespace)) {
      hr = reader.Skip();
      if (FAILED(hr)) return hr;
      hr = ReadToChild(reader);
      if (FAILED(hr)) return hr;
    }
  }
  return reader.kind() == NodeKind::kEndElement ? S_OK : WS_E_INVALID_FORMAT;
}

}  // namespace soap
