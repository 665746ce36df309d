#include "service/operations/logical_order.h"

#include "platform/text.h"

namespace service {
namespace {

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The digit run starting at `at`, without its leading zeros (one zero stays for a run of zeros);
// moves `at` past the run.
std::u16string_view Number(std::u16string_view text, std::size_t& at) {
  std::size_t start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  while (start + 1 < at && text[start] == u'0') ++start;
  return text.substr(start, at - start);
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

}  // namespace

int CompareLogically(std::u16string_view a, std::u16string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::u16string_view left = Number(a, i);
      const std::u16string_view right = Number(b, j);
      if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
      if (const int order = left.compare(right); order != 0) return Sign(order);
      continue;
    }
    const char16_t left = platform::ToUpper(a[i++]);
    const char16_t right = platform::ToUpper(b[j++]);
    if (left != right) return left < right ? -1 : 1;
  }
  return Sign(static_cast<int>(a.size() - i) - static_cast<int>(b.size() - j));
}

}  // namespace service
