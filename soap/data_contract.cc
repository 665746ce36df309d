// Names of the shapes, as a data-contract serializer gives them to list items and type
// attributes.
#include "soap/data_contract.h"

#include <algorithm>

namespace soap {
namespace {

constexpr std::string_view kXmlSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr std::string_view kSerializationNamespace =
    "http://schemas.microsoft.com/2003/10/Serialization/";
constexpr std::string_view kArrayOf = "ArrayOf";

// The schema name of a primitive shape; empty for enumerations, records and lists.
std::string_view PrimitiveName(ValueKind kind) {
  switch (kind) {
    case ValueKind::kBoolean:
      return "boolean";
    case ValueKind::kInt:
      return "int";
    case ValueKind::kUnsignedInt:
      return "unsignedInt";
    case ValueKind::kLong:
      return "long";
    case ValueKind::kUnsignedLong:
      return "unsignedLong";
    case ValueKind::kDouble:
      return "double";
    case ValueKind::kDecimal:
      return "decimal";
    case ValueKind::kDateTime:
      return "dateTime";
    case ValueKind::kGuid:
      return "guid";
    case ValueKind::kString:
      return "string";
    case ValueKind::kBytes:
      return "base64Binary";
    case ValueKind::kEnumeration:
    case ValueKind::kRecord:
    case ValueKind::kList:
      break;
  }
  return {};
}

}  // namespace

std::string_view ItemElementName(const TypeDescription& item) {
  switch (item.kind) {
    case ValueKind::kRecord:
      return item.record->type_name;
    case ValueKind::kEnumeration:
      return item.enumeration->type_name;
    default:
      return PrimitiveName(item.kind);  // empty for a list: lists of lists do not travel
  }
}

std::string_view ItemElementNamespace(const TypeDescription& item) {
  switch (item.kind) {
    case ValueKind::kRecord:
      return item.record->ns;
    case ValueKind::kEnumeration:
      return item.enumeration->ns;
    default:
      return kArraysNamespace;
  }
}

bool TypeHasName(const TypeDescription& type, std::string_view local_name, std::string_view ns) {
  switch (type.kind) {
    case ValueKind::kRecord: {
      const RecordDescription& record = *type.record;
      if (ns != record.ns) return false;
      return local_name == record.type_name ||
             std::find(record.derived_type_names.begin(), record.derived_type_names.end(),
                       local_name) != record.derived_type_names.end();
    }
    case ValueKind::kEnumeration:
      return local_name == type.enumeration->type_name && ns == type.enumeration->ns;
    case ValueKind::kList:
      return local_name.starts_with(kArrayOf) &&
             local_name.substr(kArrayOf.size()) == ItemElementName(*type.item) &&
             ns == ItemElementNamespace(*type.item);
    case ValueKind::kGuid:
      return local_name == PrimitiveName(type.kind) && ns == kSerializationNamespace;
    default:
      return local_name == PrimitiveName(type.kind) && ns == kXmlSchemaNamespace;
  }
}

}  // namespace soap
