#include "emulator/display_width.h"

#include <locale.h>
#include <wchar.h>

#include <optional>

namespace emulator {

namespace {

// The columns of a text of ASCII alone, which wcwidth counts one for each printable character
// and none for each control; nullopt for any other text.
std::optional<std::size_t> AsciiWidth(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return std::nullopt;
    if (byte >= 0x20 && byte != 0x7F) ++width;
  }
  return width;
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
  // A listing's texts are nearly all ASCII, and asking the locale costs a call per character.
  if (const std::optional<std::size_t> width = AsciiWidth(text)) return *width;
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
