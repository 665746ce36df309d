// Reads any bytes as a message: every node to the end or a clean failure. A message that reads
// is written again and read back, and must give the same nodes; written once more, it must give
// the same bytes; a bare message and its rewrite are read once more as element values. The
// first input byte chooses a session (odd) or a bare document.

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"
#include "soap/xml_lexical.h"

namespace soap {
namespace {

struct Name {
  std::string prefix;
  std::string local_name;
  std::string ns;
};

struct Node {
  NodeKind kind;
  Name name;
  std::vector<std::pair<std::string, std::string>> declarations;  // prefix, namespace
  std::vector<Name> attributes;
  std::vector<TextValue> values;  // the text, or each attribute's value
};

void Check(bool condition) {
  if (!condition) std::abort();
}

// How the reader refuses what it cannot read: malformed, or past one of its quotas (the
// unbounded reader keeps its cap on nesting).
bool Refused(HRESULT hr) { return hr == WS_E_INVALID_FORMAT || hr == WS_E_QUOTA_EXCEEDED; }

// Reads the payload to its end; false when it is malformed. Text values that point at storage
// of the reader or its session are copied into `texts`, which must outlive the nodes.
bool ReadNodes(std::span<const std::uint8_t> payload, bool with_session,
               std::deque<std::string>* texts, std::vector<Node>* nodes) {
  ReaderSession session;
  BinaryXmlReader reader(with_session ? &session : nullptr);
  if (FAILED(reader.SetInput(payload))) return false;
  for (;;) {
    HRESULT hr = reader.Read();
    if (FAILED(hr)) {
      Check(Refused(hr));
      return false;
    }
    if (reader.kind() == NodeKind::kEndOfDocument) return true;
    Node& node = nodes->emplace_back();
    node.kind = reader.kind();
    node.name = {std::string(reader.prefix()), std::string(reader.local_name()),
                 std::string(reader.ns())};
    if (node.kind == NodeKind::kText) node.values.push_back(reader.text());
    for (const Attribute& attribute : reader.attributes()) {
      node.attributes.push_back({std::string(attribute.prefix), std::string(attribute.local_name),
                                 std::string(attribute.ns)});
      node.values.push_back(attribute.value);
    }
    for (const XmlnsDeclaration& declaration : reader.namespace_declarations()) {
      node.declarations.emplace_back(declaration.prefix, declaration.ns);
    }
    for (TextValue& value : node.values) {
      if (value.kind != TextKind::kUtf8 && value.kind != TextKind::kQName) continue;
      value.utf8 = texts->emplace_back(value.utf8);
    }
  }
}

// Writes the nodes again; the reader accepted them, so the writer must too.
std::vector<std::uint8_t> WriteNodes(const std::vector<Node>& nodes, bool with_session) {
  WriterSession session;
  BinaryXmlWriter writer(with_session ? &session : nullptr);
  for (const Node& node : nodes) {
    switch (node.kind) {
      case NodeKind::kStartElement:
        Check(SUCCEEDED(
            writer.WriteStartElement(node.name.prefix, node.name.local_name, node.name.ns)));
        for (const auto& [prefix, ns] : node.declarations) {
          Check(SUCCEEDED(writer.WriteXmlnsAttribute(prefix, ns)));
        }
        for (std::size_t i = 0; i < node.attributes.size(); ++i) {
          const Name& name = node.attributes[i];
          Check(SUCCEEDED(writer.WriteStartAttribute(name.prefix, name.local_name, name.ns)));
          Check(SUCCEEDED(writer.WriteValue(node.values[i])));
          Check(SUCCEEDED(writer.WriteEndAttribute()));
        }
        break;
      case NodeKind::kText:
        Check(SUCCEEDED(writer.WriteValue(node.values[0])));
        break;
      case NodeKind::kEndElement:
        Check(SUCCEEDED(writer.WriteEndElement()));
        break;
      default:
        std::abort();
    }
  }
  std::vector<std::uint8_t> payload;
  Check(SUCCEEDED(writer.EndMessage(&payload)));
  return payload;
}

// The same value, allowing the writer's compact forms (an integral double as an integer).
bool Equivalent(const TextValue& a, const TextValue& b) {
  std::string a_text;
  std::string b_text;
  AppendText(a, &a_text);
  AppendText(b, &b_text);
  if (a_text == b_text) return true;
  return a.kind == TextKind::kDouble && b.kind == TextKind::kInt64 &&
         a.real == static_cast<double>(b.int64);
}

bool SameNodes(const std::vector<Node>& a, const std::vector<Node>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Prefixes and declarations may differ where the writer declares what it needs.
    if (a[i].kind != b[i].kind || a[i].name.local_name != b[i].name.local_name ||
        a[i].name.ns != b[i].name.ns || a[i].attributes.size() != b[i].attributes.size() ||
        a[i].values.size() != b[i].values.size()) {
      return false;
    }
    for (std::size_t k = 0; k < a[i].attributes.size(); ++k) {
      if (a[i].attributes[k].local_name != b[i].attributes[k].local_name ||
          a[i].attributes[k].ns != b[i].attributes[k].ns) {
        return false;
      }
    }
    for (std::size_t k = 0; k < a[i].values.size(); ++k) {
      if (!Equivalent(a[i].values[k], b[i].values[k])) return false;
    }
  }
  return true;
}

// For each start element in order: whether only text lies between it and its end.
std::vector<bool> TextOnlyElements(const std::vector<Node>& nodes) {
  std::vector<bool> text_only;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind != NodeKind::kStartElement) continue;
    std::size_t next = i + 1;
    while (next < nodes.size() && nodes[next].kind == NodeKind::kText) ++next;
    text_only.push_back(next < nodes.size() && nodes[next].kind == NodeKind::kEndElement);
  }
  return text_only;
}

// Reads the content of every element that holds only text as one value, bytes and text in
// turn; the reader accepted the message, so every value reads or is malformed for its type.
void ReadEveryValue(BinaryXmlReader& reader, std::span<const std::uint8_t> payload,
                    const std::vector<bool>& text_only) {
  Check(SUCCEEDED(reader.SetInput(payload)));
  std::vector<std::uint8_t> bytes;
  std::u16string text;
  std::size_t element = 0;
  for (;;) {
    HRESULT hr = reader.Read();
    if (SUCCEEDED(hr) && reader.kind() == NodeKind::kStartElement) {
      Check(element < text_only.size());
      if (text_only[element]) {
        hr = element % 2 == 0 ? reader.ReadElementValue(&bytes) : reader.ReadElementValue(&text);
      }
      ++element;
    }
    Check(SUCCEEDED(hr) || Refused(hr));
    if (FAILED(hr) || reader.kind() == NodeKind::kEndOfDocument) return;
  }
}

// One reader over a bare message and its rewrite, the first freed before the second is read:
// no value may hold on to a record of an earlier message.
void ReadValuesOfTwoMessages(std::span<const std::uint8_t> first,
                             std::span<const std::uint8_t> second,
                             const std::vector<bool>& text_only) {
  BinaryXmlReader reader;
  {
    const std::vector<std::uint8_t> copy(first.begin(), first.end());
    ReadEveryValue(reader, copy, text_only);
  }
  ReadEveryValue(reader, second, text_only);
}

}  // namespace
}  // namespace soap

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace soap;
  if (size == 0) return 0;
  bool with_session = (data[0] & 1) != 0;
  std::span<const std::uint8_t> payload(data + 1, size - 1);
  std::deque<std::string> texts;
  std::vector<Node> nodes;
  if (!ReadNodes(payload, with_session, &texts, &nodes)) return 0;

  std::vector<std::uint8_t> again = WriteNodes(nodes, with_session);
  std::vector<Node> nodes_again;
  Check(ReadNodes(again, with_session, &texts, &nodes_again));
  Check(SameNodes(nodes, nodes_again));
  Check(WriteNodes(nodes_again, with_session) == again);
  if (!with_session) ReadValuesOfTwoMessages(payload, again, TextOnlyElements(nodes));
  return 0;
}
