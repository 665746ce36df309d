#include "service/images/png_codec.h"

#include <algorithm>
#include <array>

#include "platform/imaging.h"
#include "service/images/picture_files.h"

namespace service {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

bool IsPng(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

Result<Image> DecodePng(std::span<const std::uint8_t> bytes) {
  if (!IsPng(bytes)) return Status(StatusCode::kInvalidArgument, "The file is not a PNG file.");
  return DecodePicture(bytes);
}

Result<std::vector<std::uint8_t>> EncodePng(const Image& image) {
  return EncodePicture(GUID_ContainerFormatPng, {&image, 1});
}

}  // namespace service
