#include "soap/ntlm_message.h"

#include <algorithm>
#include <array>
#include <optional>

namespace soap {
namespace {

// The layout of an AUTHENTICATE message: a signature, its type, then records of
// (length, room, offset) for each field, and the flags that say how names are encoded.
constexpr std::array<std::uint8_t, 8> kSignature = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr std::size_t kTypeAt = 8;
constexpr std::uint32_t kChallenge = 2;
constexpr std::uint32_t kAuthenticate = 3;
constexpr std::size_t kTargetNameRecordAt = 12;
constexpr std::size_t kChallengeHeaderSize = 20;
constexpr std::size_t kTargetInfoRecordAt = 40;
constexpr std::size_t kChallengeWithInfoSize = 48;
constexpr std::size_t kDomainRecordAt = 28;
constexpr std::size_t kUserRecordAt = 36;
constexpr std::size_t kFlagsAt = 60;
constexpr std::uint32_t kUnicodeFlag = 0x00000001;

std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// The field whose record is at `record`, as printable text; nullopt when it lies outside.
std::optional<std::string> Field(std::span<const std::uint8_t> message, std::size_t record,
                                 bool unicode) {
  const std::size_t length = LittleEndian(message, record, 2);
  const std::size_t offset = LittleEndian(message, record + 4, 4);
  if (offset > message.size() || length > message.size() - offset) return std::nullopt;
  const std::span<const std::uint8_t> bytes = message.subspan(offset, length);
  std::string text;
  const std::size_t width = unicode ? 2 : 1;
  for (std::size_t i = 0; i + width <= bytes.size(); i += width) {
    const std::uint32_t c = LittleEndian(bytes, i, static_cast<int>(width));
    // Names are ASCII in practice; anything else is shown, not trusted.
    text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return text;
}

// The NTLM message inside `token`: from its signature to the token's end.
std::span<const std::uint8_t> Message(std::span<const std::uint8_t> token) {
  const auto found = std::search(token.begin(), token.end(), kSignature.begin(), kSignature.end());
  return token.subspan(static_cast<std::size_t>(found - token.begin()));
}

}  // namespace

std::string_view MissingFromNtlmChallenge(std::span<const std::uint8_t> token) {
  const std::span<const std::uint8_t> message = Message(token);
  if (message.size() < kChallengeHeaderSize || LittleEndian(message, kTypeAt, 4) != kChallenge) {
    return {};
  }
  const std::optional<std::string> target = Field(message, kTargetNameRecordAt, false);
  if (!target || target->empty()) return "names no target";
  if (message.size() < kChallengeWithInfoSize) return "carries no target information";
  const std::optional<std::string> info = Field(message, kTargetInfoRecordAt, false);
  if (!info || info->empty()) return "carries no target information";
  return {};
}

std::string NtlmClaimedUser(std::span<const std::uint8_t> token) {
  const std::span<const std::uint8_t> message = Message(token);
  if (message.size() < kFlagsAt + 4 || LittleEndian(message, kTypeAt, 4) != kAuthenticate) {
    return {};
  }
  const bool unicode = (LittleEndian(message, kFlagsAt, 4) & kUnicodeFlag) != 0;
  const std::optional<std::string> domain = Field(message, kDomainRecordAt, unicode);
  const std::optional<std::string> user = Field(message, kUserRecordAt, unicode);
  if (!domain || !user || user->empty()) return {};
  return domain->empty() ? *user : *domain + "\\" + *user;
}

}  // namespace soap
