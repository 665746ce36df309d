// A decoded picture: 8-bit RGBA pixels, rows top-down, alpha not premultiplied.
#pragma once

#include <cstdint>
#include <vector>

namespace service {

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  friend bool operator==(const Image&, const Image&) = default;
};

}  // namespace service
