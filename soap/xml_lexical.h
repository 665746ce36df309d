// The text forms of XML Schema values that text records stand for: what a value reads as when
// it is taken as a string, and how characters read as a typed value. Parsers take the value's
// whole text, with leading and trailing XML white space allowed, and answer false for anything
// else (including a value out of the type's range).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guid.h"
#include "soap/binary_xml_value.h"

namespace soap {

// Appends the text a value stands for: "true", "-12", "1.5E+20", "INF", "2024-05-01T10:00:00Z",
// a GUID in lower case, "urn:uuid:" + GUID, base64 for bytes, "p:name" for a QName.
void AppendText(const TextValue& value, std::string* out);

void AppendDouble(double value, std::string* out);
void AppendFloat(float value, std::string* out);
void AppendDecimal(const Decimal& value, std::string* out);
void AppendDateTime(const DateTime& value, std::string* out);  // "Z" for UTC only
void AppendDuration(std::int64_t ticks, std::string* out);     // "-P1DT2H3M4.5S", "PT0S"
void AppendGuid(const GUID& value, std::string* out);          // 8-4-4-4-12, lower case
void AppendBase64(std::span<const std::uint8_t> bytes, std::string* out);

// Writes what AppendDateTime appends at `at`, which has room for kDateTimeTextRoom bytes (some
// past the text may be overwritten), and answers the end of the text.
inline constexpr std::size_t kDateTimeTextRoom = 256;
char* WriteDateTime(const DateTime& value, char* at);

bool ParseBool(std::string_view text, bool* value);  // true, false, 1, 0
// A boolean attribute value that says true: a true or one record, or the text "true" or "1".
bool TextIsTrue(const TextValue& value);
bool ParseInt64(std::string_view text, std::int64_t* value);
bool ParseUInt64(std::string_view text, std::uint64_t* value);
bool ParseDouble(std::string_view text, double* value);  // also INF, -INF, NaN
bool ParseDecimal(std::string_view text, Decimal* value);
// "YYYY-MM-DDThh:mm:ss[.fffffff][Z|+hh:mm|-hh:mm]": no suffix is kUnspecified, "Z" kUtc; an
// offset gives the same instant in UTC (kUtc).
bool ParseDateTime(std::string_view text, DateTime* value);
bool ParseGuid(std::string_view text, GUID* value);  // 8-4-4-4-12, either case, no braces
// Appends the bytes; white space between characters is allowed.
bool ParseBase64(std::string_view text, std::vector<std::uint8_t>* bytes);

}  // namespace soap
