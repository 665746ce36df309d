#include "platform/guid.h"

#include <sys/random.h>

#include "platform/errors.h"

namespace platform {
namespace {

constexpr size_t kBareLength = 36;  // without braces
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Reads `digits` hex digits at `text[pos]`, advancing pos.
std::optional<uint64_t> ReadHex(std::u16string_view text, size_t& pos, int digits) {
  uint64_t value = 0;
  for (int i = 0; i < digits; ++i, ++pos) {
    int digit = HexValue(text[pos]);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

void AppendHex(std::u16string& out, uint64_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kHexDigits[(value >> shift) & 0xF];
}

}  // namespace

std::optional<GUID> ParseGuid(std::u16string_view text) {
  if (text.size() != kBareLength || text[8] != u'-' || text[13] != u'-' || text[18] != u'-' ||
      text[23] != u'-') {
    return std::nullopt;
  }
  GUID guid{};
  size_t pos = 0;
  auto data1 = ReadHex(text, pos, 8);
  ++pos;
  auto data2 = ReadHex(text, pos, 4);
  ++pos;
  auto data3 = ReadHex(text, pos, 4);
  ++pos;
  if (!data1 || !data2 || !data3) return std::nullopt;
  guid.Data1 = static_cast<DWORD>(*data1);
  guid.Data2 = static_cast<WORD>(*data2);
  guid.Data3 = static_cast<WORD>(*data3);
  for (int i = 0; i < 8; ++i) {
    if (i == 2) ++pos;  // the dash inside the last two groups
    auto byte = ReadHex(text, pos, 2);
    if (!byte) return std::nullopt;
    guid.Data4[i] = static_cast<BYTE>(*byte);
  }
  return guid;
}

std::u16string GuidToString(const GUID& guid) {
  std::u16string out;
  out.reserve(kBareLength + 2);
  out += u'{';
  AppendHex(out, guid.Data1, 8);
  out += u'-';
  AppendHex(out, guid.Data2, 4);
  out += u'-';
  AppendHex(out, guid.Data3, 4);
  out += u'-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) out += u'-';
    AppendHex(out, guid.Data4[i], 2);
  }
  out += u'}';
  return out;
}

void GuidToBytes(const GUID& guid, BYTE bytes[16]) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(guid.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<BYTE>(guid.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<BYTE>(guid.Data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.Data4[i];
}

GUID GuidFromBytes(const BYTE bytes[16]) {
  GUID guid{};
  for (int i = 0; i < 4; ++i) guid.Data1 |= static_cast<DWORD>(bytes[i]) << (8 * i);
  guid.Data2 = static_cast<WORD>(bytes[4] | bytes[5] << 8);
  guid.Data3 = static_cast<WORD>(bytes[6] | bytes[7] << 8);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

}  // namespace platform

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  if (text == nullptr || iid == nullptr) return E_INVALIDARG;
  std::u16string_view view(text);
  if (view.size() != platform::kBareLength + 2 || view.front() != u'{' || view.back() != u'}') {
    return E_INVALIDARG;
  }
  auto guid = platform::ParseGuid(view.substr(1, view.size() - 2));
  if (!guid) return E_INVALIDARG;
  *iid = *guid;
  return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int max) {
  std::u16string braced = platform::GuidToString(guid);
  int needed = static_cast<int>(braced.size()) + 1;
  if (text == nullptr || max < needed) return 0;
  braced.copy(text, braced.size());
  text[braced.size()] = u'\0';
  return needed;
}

HRESULT CoCreateGuid(GUID* pguid) {
  if (pguid == nullptr) return E_POINTER;
  BYTE bytes[16] = {};
  for (std::size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  bytes[7] = (bytes[7] & 0x0F) | 0x40;  // version 4: Data3's high nibble
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // the variant, in Data4[0]
  *pguid = platform::GuidFromBytes(bytes);
  return S_OK;
}
