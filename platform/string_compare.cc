#include "platform/string_compare.h"

#include <string_view>

#include "platform/text.h"

namespace {

bool IsDigit(char16_t unit) {
  return unit >= u'0' && unit <= u'9';
}

// The run of digits at `text`, moving it past the run, without the zeros that lead it.
std::u16string_view TakeNumber(PCWSTR& text) {
  while (*text == u'0' && IsDigit(text[1])) ++text;
  PCWSTR start = text;
  while (IsDigit(*text)) ++text;
  return {start, static_cast<size_t>(text - start)};
}

int Sign(bool less, bool greater) {
  return less ? -1 : greater ? 1 : 0;
}

}  // namespace

int StrCmpLogicalW(PCWSTR psz1, PCWSTR psz2) {
  if (psz1 == nullptr || psz2 == nullptr) return Sign(psz2 != nullptr, psz1 != nullptr);
  while (*psz1 != 0 && *psz2 != 0) {
    if (IsDigit(*psz1) && IsDigit(*psz2)) {
      // Without leading zeros, a longer number is the greater; one as long compares digit by
      // digit.
      const std::u16string_view left = TakeNumber(psz1), right = TakeNumber(psz2);
      if (left.size() != right.size()) return Sign(left.size() < right.size(), true);
      if (int order = left.compare(right); order != 0) return Sign(order<0, order> 0);
      continue;
    }
    const char16_t left = platform::ToUpper(*psz1++), right = platform::ToUpper(*psz2++);
    if (left != right) return Sign(left < right, true);
  }
  return Sign(*psz1 == 0 && *psz2 != 0, *psz1 != 0 && *psz2 == 0);
}
