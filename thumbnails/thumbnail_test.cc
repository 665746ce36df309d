/*
 * Checks thumbnails and date stamps through the items' own methods, with a fake server giving the
 * answers and recording the calls. Most tests encode a small image with a known pixel pattern, let
 * the server hand it out, and read the resulting bitmap back or count the calls that were made.
 * Provider answers outlive a test, so the fixture clears them each time. One test calls the
 * decoder directly, outside the fixture, and so initialises COM itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "folder/testing/namespace_fixture.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/com.h"
#include "platform/image_encoder.h"
#include "platform/imaging.h"
#include "platform/time_zone.h"
#include "thumbnails/thumbnail_providers.h"
#include "thumbnails/thumbnails.h"

namespace RuvuvOdorazazavOD {
namespace {

using testing::FileRecord;
using testing::FolderRecord;

// A `width` x `height` image file of `container` format: blue rising to the right, the first
// pixel half transparent.
std::vector<BYTE> ImageFile(REFGUID container, UINT width, UINT height) {
  std::vector<BYTE> pixels(std::size_t{width} * height * 4, 0xFF);
  // Byte 0 of each pixel is blue: column 2 gets 20. The cast wraps from column 26 on, where 260
  // becomes 4.
  for (UINT i = 0; i < width * height; ++i) pixels[i * 4] = static_cast<BYTE>(i % width * 10);
  pixels[3] = 0x80;
  const platform::BgraPixels frame{width, height, width * 4, pixels.data()};
  std::vector<BYTE> file;
  EXPECT_EQ(platform::EncodeImageFile(container, {&frame, 1}, &file), S_OK);
  return file;
}

// What a bitmap holds, read back as the shell reads it.
struct Section {
  // Holds both views of the bitmap: dsBmih keeps the sign of the height, which tells top-down from
  // bottom-up, while dsBm has the pointer and the row size.
  DIBSECTION section{};
  std::vector<BYTE> pixels;
};
// The pixels are copied out, so the result stays usable after DeleteObject. The bitmap must not be
// null, which the tests assert before they call this.
Section Read(HBITMAP bitmap) {
  Section read;
  EXPECT_EQ(GetObjectW(bitmap, sizeof read.section, &read.section),
            static_cast<int>(sizeof read.section));
  const auto* bits = static_cast<const BYTE*>(read.section.dsBm.bmBits);
  // bmHeight is positive even for a top-down section, unlike biHeight, so the product is the true
  // byte count.
  read.pixels.assign(bits, bits + std::size_t{static_cast<UINT>(read.section.dsBm.bmWidthBytes)} *
                                      read.section.dsBm.bmHeight);
  return read;
}

class ThumbnailTest : public testing::NamespaceTest {
 protected:
  ThumbnailTest() {
    // Decoding creates a COM object on the test's own thread and does not initialise COM itself;
    // the destructor balances this call.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The table lives as long as the process, so an answer stored by an earlier test would
    // otherwise decide this one.
    Thumbnails::testing::ForgetThumbnailProviders();
    server_->answers().has_thumbnail_provider = true;
  }
  ~ThumbnailTest() override { CoUninitialize(); }

  // Goes through the item's virtual GetThumbnail, so a folder's check for the root is exercised
  // too.
  HBITMAP ThumbnailOf(CNSEItem& item, UINT width, UINT height) {
    CGetThumbnailEventArgs args;
    args.Width = width;
    args.Height = height;
    return item.GetThumbnail(args);
  }
};

TEST_F(ThumbnailTest, TheServiceIsAskedForTheLargerSideAndTheBitmapHasTheImagesOwnSize) {
  const auto root = MakeRoot();
  const auto file = MakeFile(*root, FileRecord(u"a.png"));
  server_->answers().thumbnail.Image = ImageFile(GUID_ContainerFormatPng, 40, 30);

  HBITMAP bitmap = ThumbnailOf(*file, 96, 256);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(server_->CallsTo("GetThumbnail").size(), 1u);
  // The third recorded argument is the size asked for, the larger of 96 and 256.
  EXPECT_EQ(server_->CallsTo("GetThumbnail")[0].arguments[2], "256");
  const Section read = Read(bitmap);
  const BITMAPINFOHEADER& header = read.section.dsBmih;
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 40);
  EXPECT_EQ(header.biHeight, -30);  // top-down
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 32);
  EXPECT_EQ(header.biCompression, BI_RGB);
  EXPECT_EQ(read.section.dsBm.bmWidthBytes, 160);
  // A 32bppBGRA frame is copied as it is, its alpha included.
  EXPECT_EQ(read.pixels[3], 0x80);
  // Byte 8 is the blue of the third pixel in the top row: column 2 times 10.
  EXPECT_EQ(read.pixels[4 * 2], 20);
  DeleteObject(bitmap);
}

TEST_F(ThumbnailTest, AnImageInAnotherPixelFormatIsConvertedToOpaqueBgra) {
  const auto root = MakeRoot();
  const auto file = MakeFile(*root, FileRecord(u"a.jpg"));
  // JPEG has no alpha channel, so the half-transparent first pixel cannot survive, and its lossy
  // colours are not compared. Only the width and the filled-in alpha are checked.
  server_->answers().thumbnail.Image = ImageFile(GUID_ContainerFormatJpeg, 16, 8);
  HBITMAP bitmap = ThumbnailOf(*file, 32, 32);
  ASSERT_NE(bitmap, nullptr);
  const Section read = Read(bitmap);
  EXPECT_EQ(read.section.dsBm.bmWidth, 16);
  EXPECT_EQ(read.pixels[3], 0xFF);
  DeleteObject(bitmap);
}

TEST_F(ThumbnailTest, TheRootHasNoThumbnailAndOtherFoldersDo) {
  const auto root = MakeRoot();
  const auto folder = MakeFolder(*root, FolderRecord(u"docs"));
  server_->answers().thumbnail.Image = ImageFile(GUID_ContainerFormatPng, 4, 4);
  EXPECT_EQ(ThumbnailOf(*root, 96, 96), nullptr);
  // This has to come before the folder's request, which does reach the service and would be
  // recorded.
  EXPECT_TRUE(server_->CallsTo("GetThumbnail").empty());
  HBITMAP bitmap = ThumbnailOf(*folder, 96, 96);
  EXPECT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
}

TEST_F(ThumbnailTest, ADataSourceWithoutAProviderIsAskedOnceAndNeverForAThumbnail) {
  server_->answers().has_thumbnail_provider = false;
  const auto root = MakeRoot();
  const auto file = MakeFile(*root, FileRecord(u"a.png"));
  EXPECT_EQ(ThumbnailOf(*file, 96, 96), nullptr);
  server_->answers().has_thumbnail_provider = true;  // a later answer is never asked for
  EXPECT_EQ(ThumbnailOf(*file, 96, 96), nullptr);
  // Two requests make one call: a stored false counts as an answer just as true does.
  EXPECT_EQ(server_->CallsTo("HasThumbnailProvider").size(), 1u);
  EXPECT_TRUE(server_->CallsTo("GetThumbnail").empty());
}

TEST_F(ThumbnailTest, AFailedProviderQuestionIsAskedAgainNextTime) {
  const auto root = MakeRoot();
  const auto file = MakeFile(*root, FileRecord(u"a.png"));
  server_->answers().thumbnail.Image = ImageFile(GUID_ContainerFormatPng, 4, 4);
  server_->Fail("HasThumbnailProvider", InvokeResult(E_FAIL, u"offline"));
  EXPECT_EQ(ThumbnailOf(*file, 96, 96), nullptr);
  // Setting S_OK under the same name replaces the failure, so the service answers again.
  server_->Fail("HasThumbnailProvider", InvokeResult(S_OK));
  HBITMAP bitmap = ThumbnailOf(*file, 96, 96);
  EXPECT_NE(bitmap, nullptr);
  // The failed call stored nothing, so the second request had to ask again; that makes two calls.
  EXPECT_EQ(server_->CallsTo("HasThumbnailProvider").size(), 2u);
  DeleteObject(bitmap);
}

TEST_F(ThumbnailTest, BadImagesAndFailedCallsGiveNoThumbnailAndTheNextItemStillGetsItsOwn) {
  const auto root = MakeRoot();
  const auto file = MakeFile(*root, FileRecord(u"a.png"));
  std::vector<BYTE> truncated = ImageFile(GUID_ContainerFormatPng, 64, 64);
  truncated.resize(truncated.size() / 2);
  std::vector<BYTE> huge = ImageFile(GUID_ContainerFormatGif, 4, 4);
  // Bytes 6 to 9 of a GIF hold the logical screen's width and height, two bytes each. The product
  // is 4,294,836,225 pixels, against a cap of 67,108,864.
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;  // declares 65,535 x 65,535
  const std::vector<std::vector<BYTE>> images = {
      {}, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, truncated, huge};
  for (const std::vector<BYTE>& image : images) {
    SCOPED_TRACE(image.size());
    server_->answers().thumbnail.Image = image;
    EXPECT_EQ(ThumbnailOf(*file, 96, 96), nullptr);
  }
  server_->Fail("GetThumbnail", InvokeResult(E_FAIL, u"offline"));
  EXPECT_EQ(ThumbnailOf(*file, 96, 96), nullptr);

  // The provider's answer was stored in the first round, and neither bad images nor failed
  // thumbnail calls change it, so the same data source can still deliver here.
  server_->Fail("GetThumbnail", InvokeResult(S_OK));
  server_->answers().thumbnail.Image = ImageFile(GUID_ContainerFormatPng, 2, 2);
  HBITMAP bitmap = ThumbnailOf(*file, 96, 96);
  EXPECT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
}

TEST_F(ThumbnailTest, TheDateStampIsTheDateModifiedColumnsTimeAndNowWithoutOne) {
  // In this notation the minus sign means two hours ahead of UTC. Without the step to local time
  // the stamp would come out 7,200 seconds too early.
  platform::ScopedTimeZone zone("XST-2");  // the stamp goes through local time and back
  // With the clock held still, the fallback to the current time can be compared exactly.
  platform::ScopedTestClock clock(1'800'000'000);
  const auto root = MakeRoot();
  ITEMDATA dated = FileRecord(u"a.png");
  // The low half comes first; together they count 100-nanosecond steps since 1601.
  dated.LastModified = {0x7689C000, 0x01DA3C45};  // 2024-01-01 00:00 UTC
  EXPECT_EQ(MakeFile(*root, dated)->GetThumbnailDateTimeStamp().GetTime(), 1'704'067'200);
  // No time in the record and none from the service.
  EXPECT_EQ(MakeFile(*root, FileRecord(u"b.png"))->GetThumbnailDateTimeStamp().GetTime(),
            1'800'000'000);
}

TEST(DecodeThumbnailTest, NoBytesIsAnInvalidArgument) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A handle that is not null to begin with shows that the function itself clears it, even when it
  // fails at once.
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
  EXPECT_EQ(Thumbnails::DecodeThumbnail({}, &bitmap), E_INVALIDARG);
  EXPECT_EQ(bitmap, nullptr);
  CoUninitialize();
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
