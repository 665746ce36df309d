// Conversions between the platform's UTF-16 text and UTF-8 at the edges (terminal, files, the
// wire's text records).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Lenient: an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Lenient: each malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Strict, for bytes from another process: nullopt for any malformed sequence (overlong forms,
// surrogates, values beyond U+10FFFF, truncation).
std::optional<std::u16string> DecodeUtf8(std::string_view text);

}  // namespace platform
