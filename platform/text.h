// Text: conversions between the platform's UTF-16 text and UTF-8 at the edges (terminal, files,
// the wire's text records), the ANSI code page of 8-bit strings, and upper-casing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

// 8-bit text to UTF-16 in the ANSI code page (CP_ACP or its number, 1252) or UTF-8. cbMultiByte
// -1 converts up to and including the terminator. cchWideChar 0 answers the units needed;
// otherwise answers the units written, or 0 with ERROR_INSUFFICIENT_BUFFER when they do not
// fit. Malformed UTF-8 becomes U+FFFD, or with MB_ERR_INVALID_CHARS fails with
// ERROR_NO_UNICODE_TRANSLATION. Other code pages, flags or a zero length fail with
// ERROR_INVALID_PARAMETER (ERROR_INVALID_FLAGS for flags).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);

// UTF-16 to 8-bit text, the mirror of MultiByteToWideChar. In the ANSI code page a unit with no
// byte becomes *lpDefaultChar ('?' when null) and sets *lpUsedDefaultChar; for UTF-8 both must
// be null, and an unpaired surrogate becomes U+FFFD. No flags are supported.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar);

namespace platform {

// The ANSI code page is Windows-1252, the Western European default. Its five unassigned bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows maps
// them, so every byte string survives the round trip.
inline constexpr UINT kAnsiCodePage = 1252;
std::u16string AnsiToUtf16(std::string_view text);
// A unit with no byte in the code page becomes '?'.
std::string Utf16ToAnsi(std::u16string_view text);

// Upper-cases one UTF-16 code unit with the simple (one-to-one) Unicode mapping, so the
// length never changes: U+00E9 gives U+00C9, U+00DF stays (its upper case is two letters),
// surrogates stay. This stands in for the wide-character locale facet.
char16_t ToUpper(char16_t c);
std::u16string ToUpperString(std::u16string_view text);
// Lower-cases each UTF-16 code unit as the C library's UTF-8 locale does (one-to-one, so the
// length never changes; surrogates stay); where that locale is missing, ASCII letters only.
std::u16string ToLowerString(std::u16string_view text);

// The UTF-8 sequence at text[pos] (pos < text.size()) when it is well-formed: its code point,
// with pos moved past it. nullopt, pos unchanged, for an overlong form, a surrogate, a value
// beyond U+10FFFF or a sequence cut short. The one rule of well-formed UTF-8 for every decoder.
std::optional<char32_t> DecodeUtf8CodePoint(std::string_view text, size_t& pos);

// Appends the code point `c` (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Lenient: an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Lenient: each malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Strict, for bytes from another process: nullopt for any malformed sequence (overlong forms,
// surrogates, values beyond U+10FFFF, truncation).
std::optional<std::u16string> DecodeUtf8(std::string_view text);

}  // namespace platform
