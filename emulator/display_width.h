// How many columns of a terminal a text takes, as the platform's wcwidth counts each code
// point: two for East Asian wide characters and emoji, none for combining marks.
#pragma once

#include <cstddef>
#include <string_view>

namespace emulator {

// The columns UTF-8 `text` takes; a byte that starts no valid character counts as one column,
// as a terminal shows a replacement for it. Independent of the process's locale.
std::size_t DisplayWidth(std::string_view text);

}  // namespace emulator
