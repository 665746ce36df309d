// The generic data-contract writer, mirroring the reader: one function per shape family.
#include "soap/data_contract_writer.h"

#include "soap/xml_names.h"

namespace soap {
namespace {

constexpr std::string_view kItemPrefix = "b";

HRESULT WriteElement(BinaryXmlWriter& writer, std::string_view prefix, std::string_view name,
                     std::string_view ns, const TypeDescription& type, bool nillable,
                     const void* member);

HRESULT WriteNil(BinaryXmlWriter& writer) {
  HRESULT hr = writer.WriteStartAttribute("i", "nil", kXmlSchemaInstanceNamespace);
  if (FAILED(hr)) return hr;
  hr = writer.WriteBool(true);
  if (FAILED(hr)) return hr;
  return writer.WriteEndAttribute();
}

HRESULT WriteEnumeration(BinaryXmlWriter& writer, const EnumerationDescription& enumeration,
                         const void* value) {
  int index = enumeration.get(value);
  if (index < 0 || static_cast<std::size_t>(index) >= enumeration.names.size()) {
    return E_INVALIDARG;
  }
  return writer.WriteUtf8Text(enumeration.names[index]);
}

HRESULT WriteFields(BinaryXmlWriter& writer, const RecordDescription& record, const void* value) {
  for (const FieldDescription& field : record.fields) {
    // The accessor is shared with the reader; writing only reads through it.
    const void* member = field.member(const_cast<void*>(value));
    HRESULT hr =
        WriteElement(writer, "", field.name, record.ns, *field.type, field.nillable, member);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The items of a list in the list element's namespace inherit its default namespace; others
// (strings in the arrays namespace) take the item prefix, declared once on the list element.
HRESULT WriteItems(BinaryXmlWriter& writer, std::string_view list_ns, const TypeDescription& list,
                   const void* value) {
  const TypeDescription& item = *list.item;
  std::string_view item_name = ItemElementName(item);
  std::string_view item_ns = ItemElementNamespace(item);
  std::string_view prefix;
  if (item_ns != list_ns) {
    prefix = kItemPrefix;
    HRESULT hr = writer.WriteXmlnsAttribute(prefix, item_ns);
    if (FAILED(hr)) return hr;
  }
  std::size_t size = list.list->size(value);
  for (std::size_t i = 0; i < size; ++i) {
    HRESULT hr = WriteElement(writer, prefix, item_name, item_ns, item, /*nillable=*/true,
                              list.list->at(value, i));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT WriteContent(BinaryXmlWriter& writer, std::string_view ns, const TypeDescription& type,
                     const void* value) {
  switch (type.kind) {
    case ValueKind::kBoolean:
      return writer.WriteBool(*static_cast<const bool*>(value));
    case ValueKind::kInt:
      return writer.WriteInt64(*static_cast<const std::int32_t*>(value));
    case ValueKind::kUnsignedInt:
      return writer.WriteInt64(*static_cast<const std::uint32_t*>(value));
    case ValueKind::kLong:
      return writer.WriteInt64(*static_cast<const std::int64_t*>(value));
    case ValueKind::kUnsignedLong:
      return writer.WriteUInt64(*static_cast<const std::uint64_t*>(value));
    case ValueKind::kDouble:
      return writer.WriteDouble(*static_cast<const double*>(value));
    case ValueKind::kDecimal:
      return writer.WriteDecimal(*static_cast<const Decimal*>(value));
    case ValueKind::kDateTime:
      return writer.WriteDateTime(*static_cast<const DateTime*>(value));
    case ValueKind::kGuid:
      return writer.WriteUuid(*static_cast<const GUID*>(value));
    case ValueKind::kString:
      return writer.WriteText(*static_cast<const std::u16string*>(value));
    case ValueKind::kBytes:
      return writer.WriteBytes(*static_cast<const Bytes*>(value));
    case ValueKind::kEnumeration:
      return WriteEnumeration(writer, *type.enumeration, value);
    case ValueKind::kRecord:
      return WriteFields(writer, *type.record, value);
    case ValueKind::kList:
      return WriteItems(writer, ns, type, value);
  }
  return E_INVALIDARG;
}

// Writes `member` (std::optional of the type's shape when `nillable`, the shape itself
// otherwise) as the element `prefix`:`name` in `ns`.
HRESULT WriteElement(BinaryXmlWriter& writer, std::string_view prefix, std::string_view name,
                     std::string_view ns, const TypeDescription& type, bool nillable,
                     const void* member) {
  const void* value = nillable ? type.value(member) : member;
  HRESULT hr = writer.WriteStartElement(prefix, name, ns);
  if (FAILED(hr)) return hr;
  hr = value ? WriteContent(writer, ns, type, value) : WriteNil(writer);
  if (FAILED(hr)) return hr;
  return writer.WriteEndElement();
}

}  // namespace

HRESULT WriteRecord(BinaryXmlWriter& writer, const RecordDescription& record, const void* value) {
  return WriteFields(writer, record, value);
}

}  // namespace soap
