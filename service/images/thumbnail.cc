#include "service/images/thumbnail.h"

#include <algorithm>
#include <cmath>

#include "service/images/picture_files.h"
#include "service/images/png_codec.h"

namespace service {
namespace {

// One source pixel's share of a target pixel.
struct Tap {
  std::uint32_t source;
  float weight;
};

// For each of `target` pixels along one axis, the source pixels it covers and their shares of
// it, which add up to 1.
std::vector<std::vector<Tap>> Coverage(std::uint32_t source, std::uint32_t target) {
  const double ratio = static_cast<double>(source) / target;
  std::vector<std::vector<Tap>> taps(target);
  for (std::uint32_t t = 0; t < target; ++t) {
    const double start = t * ratio;
    const double end = std::min<double>((t + 1) * ratio, source);
    for (auto s = static_cast<std::uint32_t>(start); s < end; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
      if (covered > 0) taps[t].push_back({s, static_cast<float>(covered / ratio)});
    }
  }
  return taps;
}

}  // namespace

Image FitWithin(const Image& image, std::uint32_t size) {
  const std::uint32_t longer = std::max(image.width, image.height);
  if (longer <= size || size == 0) return image;
  const double scale = static_cast<double>(size) / longer;
  auto scaled = [&](std::uint32_t side) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(side * scale)));
  };
  const std::uint32_t width = scaled(image.width);
  const std::uint32_t height = scaled(image.height);

  // Across first, into premultiplied floats (colour times alpha, then alpha) ...
  const std::vector<std::vector<Tap>> across = Coverage(image.width, width);
  std::vector<float> rows(std::size_t{width} * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.rgba.data() + std::size_t{y} * image.width * 4;
    float* out = rows.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x, out += 4) {
      for (const Tap& tap : across[x]) {
        const std::uint8_t* pixel = in + std::size_t{tap.source} * 4;
        const float alpha = pixel[3] * tap.weight;
        out[0] += pixel[0] * alpha;
        out[1] += pixel[1] * alpha;
        out[2] += pixel[2] * alpha;
        out[3] += alpha;
      }
    }
  }
  // ... then down, back to straight 8-bit RGBA.
  const std::vector<std::vector<Tap>> down = Coverage(image.height, height);
  Image result;
  result.width = width;
  result.height = height;
  result.rgba.resize(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (const Tap& tap : down[y]) {
        const float* pixel = rows.data() + (std::size_t{tap.source} * width + x) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += pixel[c] * tap.weight;
      }
      std::uint8_t* out = result.rgba.data() + (std::size_t{y} * width + x) * 4;
      for (int c = 0; c < 3; ++c) {
        out[c] = sum[3] > 0
                     ? static_cast<std::uint8_t>(std::clamp(std::lround(sum[c] / sum[3]), 0L, 255L))
                     : 0;
      }
      out[3] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[3]), 0L, 255L));
    }
  }
  return result;
}

Result<std::vector<std::uint8_t>> MakeThumbnail(std::span<const std::uint8_t> file,
                                                std::uint32_t size) {
  if (size == 0) {
    return Status(StatusCode::kInvalidArgument, "A thumbnail needs a size of at least 1 pixel.");
  }
  // Decoded once, shrunk while decoding where the format allows, and let go on return.
  TARN_ASSIGN_OR_RETURN(const Image image, DecodePicture(file, size));
  return EncodePng(FitWithin(image, size));
}

}  // namespace service
