#include "service/images/png_codec.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <string>

namespace service {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

Status Failure(std::string_view what, const png_image& image) {
  return Status(StatusCode::kInvalidArgument,
                std::string(what) + ": " + static_cast<const char*>(image.message) + ".");
}

}  // namespace

bool IsPng(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

Result<Image> DecodePng(std::span<const std::uint8_t> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return Failure("The picture is not a readable PNG file", png);
  }
  if (std::uint64_t{png.width} * png.height > kMaxImagePixels) {
    png_image_free(&png);
    return Status(StatusCode::kInvalidArgument, "The picture is too large (" +
                                                    std::to_string(png.width) + " x " +
                                                    std::to_string(png.height) + " pixels).");
  }
  png.format = PNG_FORMAT_RGBA;
  Image image;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  // Frees what libpng holds on success and on failure alike.
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    return Failure("The PNG file is damaged", png);
  }
  return image;
}

Result<std::vector<std::uint8_t>> EncodePng(const Image& image) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return Status(StatusCode::kInvalidArgument,
                  "The picture to write has no pixels or the "
                  "wrong number of them.");
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) {
    return Failure("Could not write the PNG file", png);
  }
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
    return Failure("Could not write the PNG file", png);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace service
