#include <locale.h>
#include <wctype.h>

#include "platform/text.h"

namespace platform {

std::u16string ToLowerString(std::u16string_view text) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (unicode != static_cast<locale_t>(0)) {
      const wint_t mapped = towlower_l(c, unicode);
      if (mapped <= 0xFFFF) c = static_cast<char16_t>(mapped);
    } else if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
  }
  return lower;
}

}  // namespace platform
