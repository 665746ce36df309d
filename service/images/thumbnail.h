// Thumbnails of picture files: decoded, shrunk to fit a square, written as PNG.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "service/images/image.h"
#include "service/store/status.h"

namespace service {

// `image` shrunk, keeping its aspect, so that its longer side is `size` pixels (each side at
// least 1); a picture that already fits, or a size of 0, gives it unchanged: never enlarged. Each
// pixel is the area average of the pixels it covers, weighted by their alpha so that transparent
// pixels lend no colour.
Image FitWithin(const Image& image, std::uint32_t size);

// The PNG file of the picture file `file` (any format DecodePicture reads; its first frame)
// fitted within `size` x `size`. kInvalidArgument for a size of 0 or bytes that are no picture
// this service reads.
Result<std::vector<std::uint8_t>> MakeThumbnail(std::span<const std::uint8_t> file,
                                                std::uint32_t size);

}  // namespace service
