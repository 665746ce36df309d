// The typed value of one text record, as the reader hands it out and the writer takes it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/guid.h"

namespace soap {

// The kind half of a dateTime (MC-NBFX 2.2.3.13: the top two bits of the value).
enum class DateTimeKind : std::uint8_t { kUnspecified = 0, kUtc = 1, kLocal = 2 };

// 100-nanosecond ticks since 0001-01-01T00:00:00 (0 to 3155378975999999999), with its kind.
struct DateTime {
  std::int64_t ticks = 0;
  DateTimeKind kind = DateTimeKind::kUnspecified;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

inline constexpr std::int64_t kMaxDateTimeTicks = 3155378975999999999;

// A 96-bit scaled integer: (negative ? -1 : 1) * (hi32 << 64 | lo64) / 10^scale, scale 0-28.
struct Decimal {
  std::uint8_t scale = 0;
  bool negative = false;
  std::uint32_t hi32 = 0;
  std::uint64_t lo64 = 0;

  friend bool operator==(const Decimal&, const Decimal&) = default;
};

inline constexpr std::uint8_t kMaxDecimalScale = 28;

// Which record family a text value came from; integer records of every width read as kInt64.
enum class TextKind : std::uint8_t {
  kEmpty,     // EmptyText
  kBool,      // FalseText, TrueText, BoolText
  kInt64,     // ZeroText, OneText, Int8/16/32/64Text
  kUInt64,    // UInt64Text
  kFloat,     // FloatText (value in `real`, exact)
  kDouble,    // DoubleText
  kDecimal,   // DecimalText
  kDateTime,  // DateTimeText
  kTimeSpan,  // TimeSpanText (ticks in `int64`)
  kUuid,      // UuidText
  kUniqueId,  // UniqueIdText ("urn:uuid:" + the GUID as text)
  kUtf8,      // Chars8/16/32Text, DictionaryText (`dictionary`), a list: text in `utf8`
  kUtf16,     // UnicodeChars8/16/32Text: UTF-16LE in `bytes`
  kBytes,     // Bytes8/16/32Text
  kQName,     // QNameDictionaryText: `qname_prefix` ("a".."z") and the local name in `utf8`
};

// One text value. Only the members that `kind` names are meaningful. From a reader, views point
// into the message buffer (valid while it is), the dictionaries (valid while the session is)
// or, for a list, the reader (valid until its next start element).
struct TextValue {
  TextKind kind = TextKind::kEmpty;
  bool boolean = false;
  std::int64_t int64 = 0;
  std::uint64_t uint64 = 0;
  double real = 0;
  Decimal decimal;
  DateTime date_time;
  GUID guid{};
  std::string_view utf8;
  bool dictionary = false;  // kUtf8 read from a DictionaryText record, or to be written as one
  std::string_view qname_prefix;
  std::span<const std::uint8_t> bytes;
};

}  // namespace soap
