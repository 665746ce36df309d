#include "items/item_payload.h"

#include <cstring>

namespace RuvuvOdorazazavOD {

namespace {

std::u16string ReadItemString(CArchive& ar) {
  CString text;
  ar >> text;
  const std::u16string& units = text.Str();
  // The record keeps what a C string would: the text up to its first NUL.
  return units.substr(0, units.find(u'\0'));
}

}  // namespace

void WriteItemPayload(CArchive& ar, BYTE kind, const ITEMDATA& item) {
  BYTE format[16];
  platform::GuidToBytes(kItemFormatGuid, format);
  ar.Write(format, sizeof(format));
  ar << kItemFormatVersion << kind << item.Deleted << item.Attributes;
  ar.WriteString(item.Id);
  ar.WriteString(item.Name);
  ar.WriteString(item.IconPath);
  ar << item.IconIndex << item.IconDontCache;
  ar.WriteString(item.TarnId);
}

std::optional<BYTE> ReadItemPayloadHeader(CArchive& ar) {
  BYTE expected[16];
  platform::GuidToBytes(kItemFormatGuid, expected);
  BYTE format[16];
  if (ar.Read(format, sizeof(format)) != sizeof(format) ||
      std::memcmp(format, expected, sizeof(format)) != 0) {
    return std::nullopt;
  }
  BYTE version = 0;
  ar >> version;
  if (version != kItemFormatVersion) return std::nullopt;
  BYTE kind = 0;
  ar >> kind;
  if (kind != kItemKindFolder && kind != kItemKindFile) return std::nullopt;
  return kind;
}

ITEMDATA ReadItemRecord(CArchive& ar) {
  ITEMDATA item = DefaultItemData();
  ar >> item.Deleted >> item.Attributes;
  item.Id = ReadItemString(ar);
  item.Name = ReadItemString(ar);
  item.IconPath = ReadItemString(ar);
  ar >> item.IconIndex >> item.IconDontCache;
  item.TarnId = ReadItemString(ar);
  return item;
}

}  // namespace RuvuvOdorazazavOD
