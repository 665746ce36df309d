// The canonical dump, by description: one function per shape family.
#include "soap/data_contract_dump.h"

#include <array>
#include <bit>
#include <cstdio>

#include "platform/text.h"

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

void AppendDecimal(const Decimal& value, std::string* out) {
  // The 96-bit magnitude in three 32-bit words, most significant first, divided down by ten.
  std::array<std::uint32_t, 3> words{value.hi32, static_cast<std::uint32_t>(value.lo64 >> 32),
                                     static_cast<std::uint32_t>(value.lo64)};
  std::string digits;
  do {
    std::uint64_t remainder = 0;
    for (std::uint32_t& word : words) {
      std::uint64_t current = (remainder << 32) | word;
      word = static_cast<std::uint32_t>(current / 10);
      remainder = current % 10;
    }
    digits.push_back(static_cast<char>('0' + remainder));
  } while (words[0] != 0 || words[1] != 0 || words[2] != 0);
  while (digits.size() <= value.scale) digits.push_back('0');
  if (value.negative) out->push_back('-');
  for (std::size_t i = digits.size(); i-- > 0;) {
    out->push_back(digits[i]);
    if (i == value.scale && i != 0) out->push_back('.');
  }
}

void AppendGuid(const GUID& guid, std::string* out) {
  AppendHex(guid.Data1, 8, out);
  out->push_back('-');
  AppendHex(guid.Data2, 4, out);
  out->push_back('-');
  AppendHex(guid.Data3, 4, out);
  out->push_back('-');
  for (int i = 0; i < 8; ++i) {
    if (i == 2) out->push_back('-');
    AppendHex(guid.Data4[i], 2, out);
  }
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

void AppendBase64(const Bytes& bytes, std::string* out) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out->push_back(kAlphabet[(group >> shift) & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
  out->push_back(kAlphabet[group >> 18]);
  out->push_back(kAlphabet[(group >> 12) & 63]);
  out->push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
  out->push_back('=');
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
      AppendDecimal(*static_cast<const Decimal*>(value), out);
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
