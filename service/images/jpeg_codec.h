// JPEG files to Images, with libjpeg.
#pragma once

#include <cstdint>
#include <span>

#include "service/images/image.h"
#include "service/store/status.h"

namespace service {

// True when `bytes` start with a JPEG start-of-image marker.
bool IsJpeg(std::span<const std::uint8_t> bytes);

// A baseline or progressive JPEG (colour or grey) as RGBA, alpha opaque. To save work the
// decoder shrinks the picture by 2, 4 or 8 while its longer side stays at least `at_least`
// pixels; 0 keeps the full size. kInvalidArgument for bytes libjpeg cannot read (CMYK
// included), or a picture that would be more than kMaxImagePixels.
Result<Image> DecodeJpeg(std::span<const std::uint8_t> bytes, std::uint32_t at_least = 0);

}  // namespace service
