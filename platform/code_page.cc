#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "platform/text.h"

namespace platform {
namespace {

// Windows-1252 bytes 0x80..0x9F; the rest of the code page is Latin-1, the unit's own value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

char16_t AnsiToUnit(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
}

std::optional<char> UnitToAnsi(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  const char16_t* found = std::find(std::begin(kWindows1252High), std::end(kWindows1252High), unit);
  if (found == std::end(kWindows1252High)) return std::nullopt;
  return static_cast<char>(0x80 + (found - std::begin(kWindows1252High)));
}

bool IsAnsi(UINT code_page) {
  return code_page == CP_ACP || code_page == kAnsiCodePage;
}

// Copies a converted text into the caller's buffer as the Win32 conversions do.
template <typename Unit>
int Deliver(const std::basic_string<Unit>& converted, Unit* out, int capacity) {
  int needed = static_cast<int>(converted.size());
  if (capacity == 0) return needed;
  if (needed > capacity) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(converted.begin(), converted.end(), out);
  return needed;
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  std::transform(text.begin(), text.end(), out.begin(),
                 [](char c) { return AnsiToUnit(static_cast<unsigned char>(c)); });
  return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string out(text.size(), '\0');
  std::transform(text.begin(), text.end(), out.begin(),
                 [](char16_t c) { return UnitToAnsi(c).value_or('?'); });
  return out;
}

}  // namespace platform

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && lpWideCharStr == nullptr) ||
      (!platform::IsAnsi(CodePage) && CodePage != CP_UTF8)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((dwFlags & ~MB_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // The terminator, when counted, is converted like any other byte.
  size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : cbMultiByte;
  std::string_view text(lpMultiByteStr, length);
  std::u16string converted;
  if (platform::IsAnsi(CodePage)) {
    converted = platform::AnsiToUtf16(text);
  } else if (dwFlags & MB_ERR_INVALID_CHARS) {
    auto strict = platform::DecodeUtf8(text);
    if (!strict) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    converted = std::move(*strict);
  } else {
    converted = platform::Utf8ToUtf16(text);
  }
  return platform::Deliver(converted, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
  bool utf8 = CodePage == CP_UTF8;
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && lpMultiByteStr == nullptr) || (!platform::IsAnsi(CodePage) && !utf8) ||
      (utf8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwFlags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t length =
      cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1 : cchWideChar;
  std::u16string_view text(lpWideCharStr, length);
  std::string converted;
  if (utf8) {
    converted = platform::Utf16ToUtf8(text);
  } else {
    char fallback = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
    bool used_fallback = false;
    converted.reserve(text.size());
    for (char16_t unit : text) {
      auto byte = platform::UnitToAnsi(unit);
      used_fallback |= !byte;
      converted += byte.value_or(fallback);
    }
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = used_fallback ? TRUE : FALSE;
  }
  return platform::Deliver(converted, lpMultiByteStr, cbMultiByte);
}
