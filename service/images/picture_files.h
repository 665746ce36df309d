// Picture files to and from Images, through the platform's imaging component: PNG, JPEG, GIF,
// BMP, TIFF, ICO and WebP are read (the first frame of each), and written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/guid.h"
#include "service/images/image.h"
#include "service/store/status.h"

namespace service {

// The first frame of the picture file `bytes` as RGBA. To save work a decoder that can shrink
// while decoding (JPEG's, by 2, 4 or 8) does so while the longer side stays at least
// `at_least` pixels; 0 keeps the full size. kInvalidArgument for bytes that are no picture the
// platform reads, a damaged one, or one of more than 64 megapixels.
Result<Image> DecodePicture(std::span<const std::uint8_t> bytes, std::uint32_t at_least = 0);

// The file of `container` format (GUID_ContainerFormat*) holding `frames` (only a GIF keeps
// more than one); kInvalidArgument unless each frame's `rgba` holds width * height * 4 bytes.
Result<std::vector<std::uint8_t>> EncodePicture(REFGUID container, std::span<const Image> frames);

}  // namespace service
