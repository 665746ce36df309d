// The order in which a file manager shows names: runs of digits compare by their number
// ("file9" before "file10"; leading zeros do not count), everything else without regard to case.
#pragma once

#include <string_view>

namespace service {

// Negative, zero or positive as `a` orders before, with or after `b`.
int CompareLogically(std::u16string_view a, std::u16string_view b);

}  // namespace service
