#include "service/images/thumbnail.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/imaging.h"
#include "service/images/picture_files.h"
#include "service/images/png_codec.h"

namespace service {
namespace {

Image Solid(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
  Image image{width, height, {}};
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    image.rgba.insert(image.rgba.end(), rgba.begin(), rgba.end());
  }
  return image;
}

std::vector<std::uint8_t> FileOf(REFGUID container, const Image& image) {
  Result<std::vector<std::uint8_t>> bytes = EncodePicture(container, {&image, 1});
  EXPECT_TRUE(bytes.ok()) << bytes.status().message();
  return bytes.ok() ? *bytes : std::vector<std::uint8_t>();
}

std::vector<std::uint8_t> Png(const Image& image) {
  return FileOf(GUID_ContainerFormatPng, image);
}

Image Thumbnail(const std::vector<std::uint8_t>& file, std::uint32_t size) {
  Result<std::vector<std::uint8_t>> thumbnail = MakeThumbnail(file, size);
  EXPECT_TRUE(thumbnail.ok()) << thumbnail.status().message();
  if (!thumbnail.ok()) return Image();
  EXPECT_TRUE(IsPng(*thumbnail));
  Result<Image> decoded = DecodePng(*thumbnail);
  EXPECT_TRUE(decoded.ok()) << decoded.status().message();
  return decoded.ok() ? *decoded : Image();
}

TEST(Thumbnail, FitsTheLongerSideKeepingTheAspect) {
  struct Row {
    std::uint32_t width, height, size, expected_width, expected_height;
  };
  const Row rows[] = {
      {200, 100, 50, 50, 25},     // landscape
      {100, 300, 64, 21, 64},     // portrait, rounded
      {1000, 1, 10, 10, 1},       // a line keeps one pixel
      {256, 256, 256, 256, 256},  // fits exactly
      {10, 20, 256, 10, 20},      // small pictures are not enlarged
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " in " +
                 std::to_string(row.size));
    const Image thumbnail =
        Thumbnail(Png(Solid(row.width, row.height, {10, 20, 30, 255})), row.size);
    EXPECT_EQ(thumbnail.width, row.expected_width);
    EXPECT_EQ(thumbnail.height, row.expected_height);
    EXPECT_EQ(thumbnail, Solid(row.expected_width, row.expected_height, {10, 20, 30, 255}));
  }
}

TEST(Thumbnail, TransparentPixelsLendNoColour) {
  // Left half opaque white, right half transparent black: the average of a white and a clear
  // pixel is half-clear white, not grey.
  Image image = Solid(4, 2, {255, 255, 255, 255});
  for (std::size_t pixel : {2, 3, 6, 7}) {
    std::fill_n(image.rgba.begin() + pixel * 4, 4, std::uint8_t{0});
  }
  const Image thumbnail = FitWithin(image, 1);
  EXPECT_EQ(thumbnail, (Image{1, 1, {255, 255, 255, 128}}));
}

TEST(Thumbnail, ReadsEveryPictureFormat) {
  const Image image = Solid(640, 320, {200, 40, 40, 255});
  for (const GUID* container :
       {&GUID_ContainerFormatPng, &GUID_ContainerFormatJpeg, &GUID_ContainerFormatGif,
        &GUID_ContainerFormatBmp, &GUID_ContainerFormatTiff, &GUID_ContainerFormatWebp}) {
    SCOPED_TRACE(container->Data1);
    const Image thumbnail = Thumbnail(FileOf(*container, image), 64);
    ASSERT_EQ(thumbnail.width, 64u);
    ASSERT_EQ(thumbnail.height, 32u);
    // GIF keeps the web palette's nearest colour, (204, 51, 51).
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(thumbnail.rgba[c], image.rgba[c], 12) << c;
    EXPECT_EQ(thumbnail.rgba[3], 255);
  }
}

TEST(Thumbnail, AJpegIsDecodedShrunkWhileItStillCoversTheSize) {
  const std::vector<std::uint8_t> jpeg =
      FileOf(GUID_ContainerFormatJpeg, Solid(640, 320, {200, 40, 40, 255}));
  EXPECT_EQ(DecodePicture(jpeg, 64)->width, 80u);    // an eighth
  EXPECT_EQ(DecodePicture(jpeg, 100)->width, 160u);  // a quarter still covers 100
  EXPECT_EQ(DecodePicture(jpeg)->width, 640u);
}

TEST(Thumbnail, RefusesWhatIsNoPicture) {
  const std::vector<std::uint8_t> png = Png(Solid(8, 8, {0, 0, 0, 255}));
  const std::vector<std::vector<std::uint8_t>> files = {
      {},
      {'h', 'e', 'l', 'l', 'o'},
      std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2),  // cut short
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00},                                        // JPEG header only
  };
  for (const std::vector<std::uint8_t>& file : files) {
    SCOPED_TRACE(file.size());
    const Status status = MakeThumbnail(file, 32).status();
    EXPECT_EQ(status.code(), StatusCode::kInvalidArgument);
    EXPECT_FALSE(status.message().empty());
  }
  EXPECT_EQ(MakeThumbnail(png, 0).status().code(), StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace service
