// Makes a thumbnail of any bytes: a PNG that fits the asked size, or a clean refusal. The first
// input byte chooses the size (1 to 256).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "service/images/png_codec.h"
#include "service/images/thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t box = data[0] + 1u;
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  service::Result<std::vector<std::uint8_t>> thumbnail = service::MakeThumbnail(file, box);
  if (!thumbnail.ok()) {
    if (thumbnail.status().code() != service::StatusCode::kInvalidArgument) std::abort();
    return 0;
  }
  // Shrunk to the box, or already within it.
  service::Result<service::Image> image = service::DecodePng(*thumbnail);
  if (!image.ok() || image->width == 0 || image->height == 0 ||
      std::max(image->width, image->height) > box) {
    std::abort();
  }
  return 0;
}
