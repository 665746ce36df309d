/*
 * Tests names and full paths against the limits of a Windows file system, and numbers a name that
 * is taken. ValidateName stops at the first rule broken, so a name that breaks two is reported for
 * the earlier one; the device check comes last. UniqueName compares upper-cased names and
 * validates nothing, so the length of a numbered name is for its caller to check.
 */
#include "service/store/name_rules.h"

#include <array>

#include "platform/text.h"

namespace service {
namespace {

constexpr std::u16string_view kReservedCharacters = u"\\/:*?\"<>|";

// The device names a Windows file system reserves, whatever follows them after a dot.
constexpr std::array<std::u16string_view, 4> kDeviceNames = {u"CON", u"PRN", u"AUX", u"NUL"};
constexpr std::array<std::u16string_view, 2> kNumberedDeviceNames = {u"COM", u"LPT"};
// Digits 1-9 and the superscripts 1, 2, 3, which the file system also takes as port numbers.
constexpr std::u16string_view kPortDigits = u"123456789\u00B9\u00B2\u00B3";

Status Invalid(std::u16string_view name, std::string_view reason) {
  std::string message = "The name '" + platform::Utf16ToUtf8(name) + "' ";
  message += reason;
  return Status(StatusCode::kInvalidName, std::move(message));
}

bool IsDeviceName(std::u16string_view name) {
  // "CON", "con.txt" and "CON .txt" all name the console.
  std::u16string_view base = name.substr(0, name.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  // A device name has three characters, or four with its port digit. "CONSOLE" and "LPT10" leave
  // here, before a string is built.
  if (base.size() != 3 && base.size() != 4) return false;
  const std::u16string upper = platform::ToUpperString(base);
  for (std::u16string_view device : kDeviceNames) {
    if (upper == device) return true;
  }
  for (std::u16string_view device : kNumberedDeviceNames) {
    // The size is tested first because upper[3] exists only in a name of four: plain "COM" is no
    // device, and "COM0" fails on its digit.
    if (upper.size() == 4 && upper.starts_with(device) &&
        kPortDigits.find(upper[3]) != std::u16string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

Status ValidateName(std::u16string_view name) {
  if (name.empty()) return Status(StatusCode::kInvalidName, "A name cannot be empty.");
  if (name.size() > kMaxNameLength) {
    return Invalid(name, "is longer than " + std::to_string(kMaxNameLength) + " characters.");
  }
  for (char16_t c : name) {
    if (c < 0x20) return Invalid(name, "contains a control character.");
    if (kReservedCharacters.find(c) != std::u16string_view::npos) {
      return Invalid(name, "contains '" + platform::Utf16ToUtf8(std::u16string(1, c)) +
                               "', which a file name cannot hold.");
    }
  }
  if (name.back() == u'.' || name.back() == u' ') {
    return Invalid(name, "ends with a dot or a space, which a file name cannot.");
  }
  if (IsDeviceName(name)) return Invalid(name, "is reserved for a device.");
  return Status();
}

Status ValidatePathLength(std::u16string_view path) {
  if (path.size() <= kMaxPathLength) return Status();
  return Status(StatusCode::kInvalidName, "The path '" + platform::Utf16ToUtf8(path) +
                                              "' is longer than " + std::to_string(kMaxPathLength) +
                                              " characters.");
}

std::u16string UniqueName(std::u16string_view wanted, NameKind kind,
                          const std::unordered_set<std::u16string>& taken_upper) {
  if (!taken_upper.contains(platform::ToUpperString(wanted))) return std::u16string(wanted);
  // The last dot counts, so the file "a.tar.gz" becomes "a.tar (2).gz", while the folder "v1.2"
  // becomes "v1.2 (2)".
  std::size_t dot = kind == NameKind::kFile ? wanted.rfind(u'.') : std::u16string_view::npos;
  if (dot == 0) dot = std::u16string_view::npos;  // ".profile" is all name, no extension
  // With no extension `dot` is npos, and substr then takes the whole name.
  const std::u16string_view stem = wanted.substr(0, dot);
  const std::u16string_view extension =
      dot == std::u16string_view::npos ? std::u16string_view() : wanted.substr(dot);
  // Starts at 2 because `wanted` itself counts as the first. Each number gives a new candidate and
  // the set is finite, so a free one turns up.
  for (int number = 2;; ++number) {
    std::u16string candidate(stem);
    candidate += u" (";
    for (char c : std::to_string(number)) candidate += static_cast<char16_t>(c);
    candidate += u')';
    candidate += extension;
    if (!taken_upper.contains(platform::ToUpperString(candidate))) return candidate;
  }
}

}  // namespace service
