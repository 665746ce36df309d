// The canonical dump, by description: one function per shape family.
#include "soap/data_contract_dump.h"

#include <bit>

#include "platform/text.h"
#include "soap/xml_lexical.h"

namespace soap {
namespace {

void DumpElement(const std::string& path, const TypeDescription& type, bool nillable,
                 const void* member, std::string* out);

void AppendHex(std::uint64_t value, int digits, std::string* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out->push_back(kDigits[(value >> shift) & 0xF]);
  }
}

// As its text form, but a negative zero keeps its sign, which the text form drops.
void AppendDumpDecimal(const Decimal& value, std::string* out) {
  if (value.negative && value.hi32 == 0 && value.lo64 == 0) out->push_back('-');
  AppendDecimal(value, out);
}

void AppendString(const std::u16string& text, std::string* out) {
  out->push_back('"');
  for (char c : platform::Utf16ToUtf8(text)) {
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out->append("\\u00");
      AppendHex(static_cast<unsigned char>(c), 2, out);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

std::string_view KindName(DateTimeKind kind) {
  switch (kind) {
    case DateTimeKind::kUtc:
      return "Utc";
    case DateTimeKind::kLocal:
      return "Local";
    case DateTimeKind::kUnspecified:
      break;
  }
  return "Unspecified";
}

void DumpFields(const std::string& path, const RecordDescription& record, const void* value,
                std::string* out) {
  for (const FieldDescription& field : record.fields) {
    std::string field_path =
        path.empty() ? std::string(field.name) : path + "." + std::string(field.name);
    DumpElement(field_path, *field.type, field.nillable, field.member(const_cast<void*>(value)),
                out);
  }
}

void DumpItems(const std::string& path, const TypeDescription& list, const void* value,
               std::string* out) {
  std::size_t size = list.list->size(value);
  *out += path + "=list(" + std::to_string(size) + ")\n";
  for (std::size_t i = 0; i < size; ++i) {
    DumpElement(path + "[" + std::to_string(i) + "]", *list.item, /*nillable=*/true,
                list.list->at(value, i), out);
  }
}

// Appends the scalar `value` of `type` after "path=".
void AppendScalar(const TypeDescription& type, const void* value, std::string* out) {
  switch (type.kind) {
    case ValueKind::kBoolean:
      *out += *static_cast<const bool*>(value) ? "true" : "false";
      break;
    case ValueKind::kInt:
      *out += std::to_string(*static_cast<const std::int32_t*>(value));
      break;
    case ValueKind::kUnsignedInt:
      *out += std::to_string(*static_cast<const std::uint32_t*>(value));
      break;
    case ValueKind::kLong:
      *out += std::to_string(*static_cast<const std::int64_t*>(value));
      break;
    case ValueKind::kUnsignedLong:
      *out += std::to_string(*static_cast<const std::uint64_t*>(value));
      break;
    case ValueKind::kDouble:
      AppendHex(std::bit_cast<std::uint64_t>(*static_cast<const double*>(value)), 16, out);
      break;
    case ValueKind::kDecimal:
      AppendDumpDecimal(*static_cast<const Decimal*>(value), out);
      break;
    case ValueKind::kDateTime: {
      const auto& date_time = *static_cast<const DateTime*>(value);
      *out += std::to_string(date_time.ticks) + ":" + std::string(KindName(date_time.kind));
      break;
    }
    case ValueKind::kGuid:
      AppendGuid(*static_cast<const GUID*>(value), out);
      break;
    case ValueKind::kString:
      AppendString(*static_cast<const std::u16string*>(value), out);
      break;
    case ValueKind::kBytes:
      AppendBase64(*static_cast<const Bytes*>(value), out);
      break;
    case ValueKind::kEnumeration: {
      const EnumerationDescription& enumeration = *type.enumeration;
      int index = enumeration.get(value);
      if (index >= 0 && static_cast<std::size_t>(index) < enumeration.names.size()) {
        *out += enumeration.names[index];
      } else {
        *out += std::to_string(index);  // not a value of the enumeration: shown by number
      }
      break;
    }
    case ValueKind::kRecord:
    case ValueKind::kList:
      break;
  }
}

void DumpElement(const std::string& path, const TypeDescription& type, bool nillable,
                 const void* member, std::string* out) {
  const void* value = nillable ? type.value(member) : member;
  if (!value) {
    *out += path + "=nil\n";
  } else if (type.kind == ValueKind::kRecord) {
    DumpFields(path, *type.record, value, out);
  } else if (type.kind == ValueKind::kList) {
    DumpItems(path, type, value, out);
  } else {
    *out += path + "=";
    AppendScalar(type, value, out);
    *out += "\n";
  }
}

}  // namespace

std::string DumpRecord(const RecordDescription& record, const void* value) {
  std::string out;
  DumpFields("", record, value, &out);
  return out;
}

}  // namespace soap
