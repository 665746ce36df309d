#include "platform/path.h"

#include <algorithm>

#include "platform/text.h"

namespace platform {
namespace {

constexpr char16_t kPosixRootDrive = u'Z';

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool IsDriveLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

char16_t UpperAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::string WithSlashes(std::u16string_view path) {
  std::string posix = Utf16ToUtf8(path);
  std::replace(posix.begin(), posix.end(), '\\', '/');
  return posix;
}

}  // namespace

std::optional<std::string> WindowsToPosixPath(std::u16string_view path) {
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':') {
    if (UpperAscii(path[0]) != kPosixRootDrive) return std::nullopt;
    std::u16string_view rest = path.substr(2);
    if (rest.empty()) return "/";
    if (!IsSeparator(rest[0])) return std::nullopt;  // relative to the drive's own directory
    return WithSlashes(rest);
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return std::nullopt;
  return WithSlashes(path);
}

std::u16string PosixToWindowsPath(std::string_view path) {
  std::u16string windows = Utf8ToUtf16(path);
  std::replace(windows.begin(), windows.end(), u'/', u'\\');
  if (!windows.empty() && windows[0] == u'\\') windows.insert(0, u"Z:");
  return windows;
}

}  // namespace platform
