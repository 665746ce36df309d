#include "emulator/display_width.h"

#include <locale.h>
#include <wchar.h>

namespace emulator {

std::size_t DisplayWidth(std::string_view text) {
  // wcwidth reads the character set of the thread's locale; this one reads UTF-8.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  const locale_t previous = utf8 != nullptr ? uselocale(utf8) : nullptr;
  std::size_t width = 0;
  mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    wchar_t c = 0;
    const std::size_t length = mbrtowc(&c, text.data() + i, text.size() - i, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
      state = {};
      ++width;
      ++i;
      continue;
    }
    const int columns = wcwidth(c);
    width += columns > 0 ? static_cast<std::size_t>(columns) : 0;
    i += length == 0 ? 1 : length;
  }
  if (previous != nullptr) uselocale(previous);
  return width;
}

}  // namespace emulator
