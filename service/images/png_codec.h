// PNG files to and from Images: the picture files of picture_files.h in the one format the
// service writes for pictures it makes (thumbnails, menu bitmaps).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "service/images/image.h"
#include "service/store/status.h"

namespace service {

// True when `bytes` start with the PNG signature.
bool IsPng(std::span<const std::uint8_t> bytes);

// Any PNG (palette, grey, 16-bit, interlaced) as RGBA. kInvalidArgument for bytes that are not
// a PNG the platform can read, or one of more than 64 megapixels.
Result<Image> DecodePng(std::span<const std::uint8_t> bytes);

// The PNG file of `image`; kInvalidArgument unless `image.rgba` holds width * height * 4 bytes.
Result<std::vector<std::uint8_t>> EncodePng(const Image& image);

}  // namespace service
