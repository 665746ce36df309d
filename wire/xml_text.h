// A binary XML document as indented XML text, walked node by node with the project's reader:
// names with their prefixes, namespace declarations and attributes as the records hold them,
// dictionary strings resolved.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "soap/binary_xml_reader.h"

namespace wire {

enum class XmlStyle : std::uint8_t {
  // For reading: values in their XML text form, bytes as a short hex form ("[24 bytes 1400…]").
  kReadable,
  // For encoding back (xml_encoder.h): every value in full, and each value that is not plain
  // characters marked with its record kind, "{int}96", "{dictionary}http://...", "{bytes}AAEC";
  // characters that start with "{" or are only white space are marked "{chars}".
  kExact,
};

// Appends the document the reader is about to read (just after SetInput or SetDocument), each
// element on its own line indented by two spaces a level after `indent`. Stops at the first
// failure of the reader and returns it, having appended the text read so far.
HRESULT AppendXmlText(soap::BinaryXmlReader& reader, XmlStyle style, std::string_view indent,
                      std::string* out);

// The markers of the exact style: a value kind (dictionary text apart from characters) and its
// name, "int" for "{int}".
struct ExactKind {
  std::string_view name;
  soap::TextKind kind;
  bool dictionary;
};
std::span<const ExactKind> ExactKinds();

}  // namespace wire
