#include "server/failure_text.h"

#include <cstdio>

#include "platform/message_table.h"
#include "platform/text.h"

namespace RuvuvOdorazazavOD {
namespace {

constexpr std::size_t kMaxFallbackLength = 31;

std::u16string FallbackText(HRESULT hr) {
  const auto code = static_cast<DWORD>(hr);
  char text[64];
  if (code >= 0x80040201 && code <= 0x8004FFFF) {
    std::snprintf(text, sizeof text, "IDispatch error #%d", static_cast<int>(code - 0x80040200));
  } else {
    std::snprintf(text, sizeof text, "Unknown error 0x%lX", static_cast<unsigned long>(code));
  }
  std::u16string result = platform::Utf8ToUtf16(text);
  if (result.size() > kMaxFallbackLength) result.resize(kMaxFallbackLength);
  return result;
}

}  // namespace

std::u16string FailureText(HRESULT hr) {
  LPWSTR buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0 || !buffer) return FallbackText(hr);
  std::u16string text(buffer, length);
  LocalFree(buffer);
  if (text.size() >= 2 && text.back() == u'\n') {
    text.pop_back();
    if (text.back() == u'\r') text.pop_back();
  }
  return text;
}

}  // namespace RuvuvOdorazazavOD
