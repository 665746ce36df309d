// The generic data-contract reader: one function per shape family, driven by the descriptions.
#include "soap/data_contract_reader.h"

#include <algorithm>
#include <string>

namespace soap {
namespace {

HRESULT ReadElement(BinaryXmlReader& reader, const TypeDescription& type, bool nillable,
                    void* member);

// Whether elements are in one namespace. The reader hands out the same view for every element
// under one declaration, so the view last found equal is compared by address first, sparing a
// comparison of the whole URI on every field.
class NamespaceMatch {
 public:
  explicit NamespaceMatch(std::string_view ns) : ns_(ns) {}

  bool operator()(std::string_view ns) {
    if (ns.data() == known_.data() && ns.size() == known_.size()) return true;
    if (ns != ns_) return false;
    known_ = ns;
    return true;
  }

 private:
  std::string_view ns_;
  std::string_view known_;
};

// An xsi:type attribute, when present, must name the type the element holds.
HRESULT CheckTypeAttribute(const BinaryXmlReader& reader, const TypeDescription& type) {
  const Attribute* attribute = reader.FindAttribute("type", kXmlSchemaInstanceNamespace);
  if (!attribute) return S_OK;
  const TextValue& text = attribute->value;
  std::string_view prefix;
  std::string_view local_name;
  if (text.kind == TextKind::kQName) {
    prefix = text.qname_prefix;
    local_name = text.utf8;
  } else if (text.kind == TextKind::kUtf8) {
    std::size_t colon = text.utf8.find(':');
    if (colon != std::string_view::npos) prefix = text.utf8.substr(0, colon);
    local_name = colon == std::string_view::npos ? text.utf8 : text.utf8.substr(colon + 1);
  } else {
    return WS_E_INVALID_FORMAT;
  }
  std::optional<std::string_view> ns = reader.LookupNamespace(prefix);
  if (!ns || !TypeHasName(type, local_name, *ns)) return WS_E_INVALID_FORMAT;
  return S_OK;
}

HRESULT ReadEnumeration(BinaryXmlReader& reader, const EnumerationDescription& enumeration,
                        void* value) {
  std::string_view text;
  HRESULT hr = reader.ReadElementValue(&text);
  if (FAILED(hr)) return hr;
  auto name = std::find(enumeration.names.begin(), enumeration.names.end(), text);
  if (name == enumeration.names.end()) return WS_E_INVALID_FORMAT;
  enumeration.set(value, static_cast<int>(name - enumeration.names.begin()));
  return S_OK;
}

// Reads the fields up to the record's end element. A field is looked for from the one after the
// last read: the fields between are missing and keep their defaults, and a field that comes
// again or out of order is not found.
HRESULT ReadFields(BinaryXmlReader& reader, const RecordDescription& record, void* value) {
  std::size_t next = 0;
  NamespaceMatch in_namespace(record.ns);
  return ReadChildElements(reader, [&]() -> HRESULT {
    if (!in_namespace(reader.ns())) return WS_E_INVALID_FORMAT;
    std::size_t index = record.FindField(reader.local_name(), next);
    if (index == record.fields.size()) return WS_E_INVALID_FORMAT;
    next = index + 1;
    const FieldDescription& field = record.fields[index];
    return ReadElement(reader, *field.type, field.nillable, field.member(value));
  });
}

HRESULT ReadItems(BinaryXmlReader& reader, const TypeDescription& list, void* value) {
  const TypeDescription& item = *list.item;
  std::string_view item_name = ItemElementName(item);
  NamespaceMatch in_namespace(ItemElementNamespace(item));
  return ReadChildElements(reader, [&]() -> HRESULT {
    if (reader.local_name() != item_name || !in_namespace(reader.ns())) {
      return WS_E_INVALID_FORMAT;
    }
    return ReadElement(reader, item, /*nillable=*/true, list.list->append(value));
  });
}

// Reads the content of the element the reader is on into `value`, of the type's shape.
HRESULT ReadContent(BinaryXmlReader& reader, const TypeDescription& type, void* value) {
  switch (type.kind) {
    case ValueKind::kBoolean:
      return reader.ReadElementValue(static_cast<bool*>(value));
    case ValueKind::kInt:
      return reader.ReadElementValue(static_cast<std::int32_t*>(value));
    case ValueKind::kUnsignedInt:
      return reader.ReadElementValue(static_cast<std::uint32_t*>(value));
    case ValueKind::kLong:
      return reader.ReadElementValue(static_cast<std::int64_t*>(value));
    case ValueKind::kUnsignedLong:
      return reader.ReadElementValue(static_cast<std::uint64_t*>(value));
    case ValueKind::kDouble:
      return reader.ReadElementValue(static_cast<double*>(value));
    case ValueKind::kDecimal:
      return reader.ReadElementValue(static_cast<Decimal*>(value));
    case ValueKind::kDateTime:
      return reader.ReadElementValue(static_cast<DateTime*>(value));
    case ValueKind::kGuid:
      return reader.ReadElementValue(static_cast<GUID*>(value));
    case ValueKind::kString:
      return reader.ReadElementValue(static_cast<std::u16string*>(value));
    case ValueKind::kBytes:
      return reader.ReadElementValue(static_cast<Bytes*>(value));
    case ValueKind::kEnumeration:
      return ReadEnumeration(reader, *type.enumeration, value);
    case ValueKind::kRecord:
      return ReadFields(reader, *type.record, value);
    case ValueKind::kList:
      return ReadItems(reader, type, value);
  }
  return WS_E_INVALID_FORMAT;
}

// Reads the element the reader is on into `member`: std::optional of the type's shape when
// `nillable`, the shape itself otherwise.
HRESULT ReadElement(BinaryXmlReader& reader, const TypeDescription& type, bool nillable,
                    void* member) {
  // Most elements carry no attribute, and then there is nothing to check.
  if (!reader.attributes().empty()) {
    HRESULT hr = CheckTypeAttribute(reader, type);
    if (FAILED(hr)) return hr;
    if (reader.IsNil()) {
      if (!nillable) return WS_E_INVALID_FORMAT;
      type.reset(member);
      hr = reader.Read();
      if (FAILED(hr)) return hr;
      return reader.kind() == NodeKind::kEndElement ? S_OK : WS_E_INVALID_FORMAT;
    }
  }
  return ReadContent(reader, type, nillable ? type.emplace(member) : member);
}

}  // namespace

bool IsWhitespace(const TextValue& text) {
  if (text.kind == TextKind::kEmpty) return true;
  if (text.kind != TextKind::kUtf8) return false;
  return std::all_of(text.utf8.begin(), text.utf8.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

HRESULT ReadToContent(BinaryXmlReader& reader) {
  for (;;) {
    HRESULT hr = reader.Read();
    if (FAILED(hr)) return hr;
    if (reader.kind() != NodeKind::kText || !IsWhitespace(reader.text())) return S_OK;
  }
}

HRESULT ReadRecord(BinaryXmlReader& reader, const RecordDescription& record, void* value) {
  if (reader.kind() != NodeKind::kStartElement) return WS_E_INVALID_OPERATION;
  return ReadFields(reader, record, value);
}

}  // namespace soap
