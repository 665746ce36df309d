// Operation bodies: a wrapper element around a record.
#include "soap/data_contract_operation.h"

#include "soap/data_contract_reader.h"
#include "soap/data_contract_writer.h"

namespace soap {
namespace {

void* Itself(void* value) {
  return value;
}

std::string JoinUri(std::string_view base, std::string_view segment) {
  std::string uri(base);
  if (!uri.ends_with('/')) uri.push_back('/');
  uri += segment;
  return uri;
}

// The wrapper element, with the namespace as its default and the XML Schema instance prefix
// declared once for every nil inside.
HRESULT WriteBody(BinaryXmlWriter& writer, const RecordDescription& body, const void* value) {
  HRESULT hr = writer.WriteStartElement("", body.type_name, body.ns);
  if (FAILED(hr)) return hr;
  if (!body.fields.empty()) {
    hr = writer.WriteXmlnsAttribute("i", kXmlSchemaInstanceNamespace);
    if (FAILED(hr)) return hr;
    hr = WriteRecord(writer, body, value);
    if (FAILED(hr)) return hr;
  }
  return writer.WriteEndElement();
}

HRESULT ReadBody(BinaryXmlReader& reader, const RecordDescription& body, void* value) {
  if (!reader.IsStartElement(body.type_name, body.ns)) return WS_E_INVALID_FORMAT;
  return ReadRecord(reader, body, value);
}

}  // namespace

OperationDescription::OperationDescription(std::string_view ns, std::string_view contract_name,
                                           std::string_view name,
                                           std::span<const FieldDescription> parameters,
                                           std::optional<ResultDescription> result)
    : ns_(ns),
      name_(name),
      action_(JoinUri(JoinUri(ns, contract_name), name)),
      reply_action_(action_ + "Response"),
      reply_name_(name_ + "Response"),
      result_name_(name_ + "Result"),
      reply_fields_(result ? std::span(&result_, 1) : std::span<const FieldDescription>()),
      result_{result_name_, result ? result->type : nullptr, result && result->nillable, &Itself},
      request_{name_, ns_, parameters},
      reply_{reply_name_, ns_, reply_fields_} {}

HRESULT WriteRequestBody(BinaryXmlWriter& writer, const OperationDescription& operation,
                         const void* request) {
  return WriteBody(writer, operation.request(), request);
}

HRESULT WriteReplyBody(BinaryXmlWriter& writer, const OperationDescription& operation,
                       const void* result) {
  return WriteBody(writer, operation.reply(), result);
}

HRESULT ReadRequestBody(BinaryXmlReader& reader, const OperationDescription& operation,
                        void* request) {
  return ReadBody(reader, operation.request(), request);
}

HRESULT ReadReplyBody(BinaryXmlReader& reader, const OperationDescription& operation,
                      void* result) {
  return ReadBody(reader, operation.reply(), result);
}

}  // namespace soap
