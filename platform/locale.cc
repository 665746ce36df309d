#include "platform/locale.h"

#include <cstdio>

#include "platform/text.h"

namespace platform {

std::u16string FormatShortDate(const SYSTEMTIME& time) {
  char text[24];
  std::snprintf(text, sizeof text, "%u/%u/%u", time.wMonth, time.wDay, time.wYear);
  return Utf8ToUtf16(text);
}

std::u16string FormatTime(const SYSTEMTIME& time, bool with_seconds) {
  const unsigned hour = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
  const char* half = time.wHour < 12 ? "AM" : "PM";
  char text[24];
  if (with_seconds)
    std::snprintf(text, sizeof text, "%u:%02u:%02u %s", hour, time.wMinute, time.wSecond, half);
  else
    std::snprintf(text, sizeof text, "%u:%02u %s", hour, time.wMinute, half);
  return Utf8ToUtf16(text);
}

std::u16string GroupThousands(std::string_view number) {
  const size_t digits_start = !number.empty() && number[0] == '-' ? 1 : 0;
  size_t digits_end = number.find_first_not_of("0123456789", digits_start);
  if (digits_end == std::string_view::npos) digits_end = number.size();
  std::u16string grouped;
  for (size_t i = 0; i < number.size(); ++i) {
    if (i > digits_start && i < digits_end && (digits_end - i) % 3 == 0) grouped += u',';
    grouped += static_cast<char16_t>(number[i]);
  }
  return grouped;
}

}  // namespace platform
