/*
 * Exercises the imaging component end to end: pictures are built in memory as BGRA bytes, encoded
 * into a file image, then opened through the COM factory and read back. The fixture holds one
 * factory per test between COM's start and shutdown, and its decode helper carries a file from
 * stream to decoder, frame, optional converter and pixels, stopping at the first failure and
 * keeping that result code. Tests compare the returned pixels with the source, or the code with
 * the expected refusal. Some corrupt an encoded file at fixed byte offsets, so they rely on the
 * layout the encoder writes.
 */
#include "platform/imaging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/image_decoders.h"
#include "platform/image_encoder.h"
#include "platform/stream.h"

namespace {

// A small picture whose colours are all in the web palette and whose alpha is either 0 or
// 255, so that every lossless format keeps it exactly: `width` x `height`, BGRA.
std::vector<BYTE> Pattern(UINT width, UINT height, bool transparent_corner = true) {
  std::vector<BYTE> pixels(std::size_t{width} * height * 4);
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      BYTE* pixel = &pixels[(std::size_t{y} * width + x) * 4];
      // The remainder by 6 keeps each product within 0 to 255 in web palette steps: x = 5 gives
      // 255 and x = 6 starts again at 0. Blue follows the column and green the row, so swapped
      // channels or axes show up in a comparison.
      pixel[0] = static_cast<BYTE>(51 * (x % 6));
      pixel[1] = static_cast<BYTE>(51 * (y % 6));
      pixel[2] = 153;
      pixel[3] = transparent_corner && x == 0 && y == 0 ? 0 : 255;
    }
  }
  return pixels;
}

// Rows are tightly packed, so the stride is width * 4 and pixels must hold height such rows. A
// failed encoding is recorded without stopping the test, because gtest's ASSERT macros cannot be
// used in a function that returns a value; the caller then goes on with whatever bytes were
// written.
std::vector<BYTE> FileOf(REFGUID container, const std::vector<BYTE>& pixels, UINT width,
                         UINT height) {
  const platform::BgraPixels frame{width, height, width * 4, pixels.data()};
  std::vector<BYTE> file;
  EXPECT_EQ(platform::EncodeImageFile(container, {&frame, 1}, &file), S_OK);
  return file;
}

class ImagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK rather than mere success is demanded: S_FALSE would mean that COM was already
    // initialised on this thread, for instance by a test that did not balance its calls.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(factory_.ReleaseAndGetAddressOf())),
              S_OK);
  }
  void TearDown() override {
    // The factory has to be released while COM is still up; left to the member's destructor, its
    // release would come after CoUninitialize.
    factory_.Reset();
    CoUninitialize();
  }

  HRESULT Open(const std::vector<BYTE>& file, ComPtr<IWICBitmapDecoder>* decoder) {
    ComPtr<IStream> stream;
    // Attach takes over the reference that SHCreateMemStream returns, without adding another. The
    // stream may go when this method returns, since the decoder has read all of it by then and
    // keeps the bytes.
    stream.Attach(SHCreateMemStream(file.data(), static_cast<UINT>(file.size())));
    return factory_->CreateDecoderFromStream(stream.Get(), &GUID_VendorMicrosoft,
                                             WICDecodeMetadataCacheOnDemand,
                                             decoder->ReleaseAndGetAddressOf());
  }

  // The first frame of `file`, as the thumbnail code reads it: converted to 32bppBGRA unless
  // it is in that format already.
  struct Decoded {
    // Starts as a failure and afterwards holds the result of the last step tried. The other fields
    // are filled in step order, so after a failure only those of earlier steps mean anything.
    HRESULT hr = E_FAIL;
    GUID container{};
    WICPixelFormatGUID frame_format{};
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> bgra;
  };
  Decoded Decode(const std::vector<BYTE>& file) {
    Decoded decoded;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    // The || chain stops at the first failing call, with its code already stored in decoded.hr, so
    // no later call runs on a pointer that was never filled.
    if (FAILED(decoded.hr = Open(file, &decoder)) ||
        FAILED(decoded.hr = decoder->GetContainerFormat(&decoded.container)) ||
        FAILED(decoded.hr = decoder->GetFrame(0, frame.ReleaseAndGetAddressOf())) ||
        FAILED(decoded.hr = frame->GetPixelFormat(&decoded.frame_format))) {
      return decoded;
    }
    ComPtr<IWICBitmapSource> source(frame.Get());
    if (decoded.frame_format != GUID_WICPixelFormat32bppBGRA) {
      if (FAILED(decoded.hr =
                     factory_->CreateFormatConverter(converter.ReleaseAndGetAddressOf())) ||
          FAILED(decoded.hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA,
                                                    WICBitmapDitherTypeNone, nullptr, 0.0,
                                                    WICBitmapPaletteTypeCustom))) {
        return decoded;
      }
      // From here source stands for either the frame or the converter, and the size and pixels are
      // read the same way from both.
      source = ComPtr<IWICBitmapSource>(converter.Get());
    }
    if (FAILED(decoded.hr = source->GetSize(&decoded.width, &decoded.height))) return decoded;
    decoded.bgra.resize(std::size_t{decoded.width} * decoded.height * 4);
    decoded.hr = source->CopyPixels(nullptr, decoded.width * 4,
                                    static_cast<UINT>(decoded.bgra.size()), decoded.bgra.data());
    return decoded;
  }

  ComPtr<IWICImagingFactory> factory_;
};

// How far the channels of `actual` are off `expected`, on average.
double MeanDifference(const std::vector<BYTE>& expected, const std::vector<BYTE>& actual) {
  // No mean of byte differences exceeds 255, so 256 fails whatever tolerance the caller uses. The
  // empty case also has to leave here, as the division below would be by zero.
  if (expected.size() != actual.size() || expected.empty()) return 256;
  double sum = 0;
  // Both bytes are promoted to int before the subtraction, so 10 - 20 gives -10 and not a wrapped
  // 246.
  for (std::size_t i = 0; i < expected.size(); ++i) sum += std::abs(expected[i] - actual[i]);
  return sum / expected.size();
}

TEST_F(ImagingTest, EveryFormatDecodesItsFirstFrameToBgra) {
  struct Row {
    const char* name;
    const GUID& container;
    WICPixelFormatGUID frame_format;
    bool keeps_alpha;
    double tolerance;  // lossy formats are near, not exact
  };
  const Row rows[] = {
      {"png", GUID_ContainerFormatPng, GUID_WICPixelFormat32bppBGRA, true, 0},
      {"jpeg", GUID_ContainerFormatJpeg, GUID_WICPixelFormat24bppBGR, false, 16},
      {"gif", GUID_ContainerFormatGif, GUID_WICPixelFormat32bppBGRA, true, 0},
      {"bmp", GUID_ContainerFormatBmp, GUID_WICPixelFormat24bppBGR, false, 0},
      {"tiff", GUID_ContainerFormatTiff, GUID_WICPixelFormat32bppBGRA, true, 0},
      {"ico", GUID_ContainerFormatIco, GUID_WICPixelFormat32bppBGRA, true, 0},
      {"webp", GUID_ContainerFormatWebp, GUID_WICPixelFormat32bppBGRA, true, 16},
  };
  constexpr UINT kWidth = 12, kHeight = 7;
  const std::vector<BYTE> pixels = Pattern(kWidth, kHeight);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Decoded decoded = Decode(FileOf(row.container, pixels, kWidth, kHeight));
    ASSERT_EQ(decoded.hr, S_OK);
    EXPECT_EQ(decoded.container, row.container);
    EXPECT_EQ(decoded.frame_format, row.frame_format);
    EXPECT_EQ(decoded.width, kWidth);
    EXPECT_EQ(decoded.height, kHeight);
    // A format without alpha makes the transparent corner opaque; a format with alpha may give
    // it any colour.
    std::vector<BYTE> expected = pixels;
    std::vector<BYTE> actual = decoded.bgra;
    // Index 3 is the alpha of the top left pixel, the one transparent pixel of the pattern.
    if (!row.keeps_alpha) expected[3] = 255;
    // Copies just the corner's blue, green and red from the expected pixels, so its alpha is still
    // compared. The size check keeps the copy inside the buffer when decoding returned too little.
    if (row.keeps_alpha && actual.size() >= 4) std::memcpy(actual.data(), expected.data(), 3);
    EXPECT_LE(MeanDifference(expected, actual), row.tolerance);
  }
}

TEST_F(ImagingTest, AnAnimatedGifOffersItsFirstFrameOnly) {
  const std::vector<BYTE> first = Pattern(4, 4, false);
  // All white, unlike the pattern, so the final comparison would fail if the second frame were
  // decoded or drawn over the first.
  std::vector<BYTE> second(first.size(), 0xFF);
  const platform::BgraPixels frames[] = {{4, 4, 16, first.data()}, {4, 4, 16, second.data()}};
  std::vector<BYTE> file;
  ASSERT_EQ(platform::EncodeImageFile(GUID_ContainerFormatGif, frames, &file), S_OK);

  ComPtr<IWICBitmapDecoder> decoder;
  ASSERT_EQ(Open(file, &decoder), S_OK);
  UINT count = 0;
  EXPECT_EQ(decoder->GetFrameCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<IWICBitmapFrameDecode> frame;
  EXPECT_EQ(decoder->GetFrame(1, frame.ReleaseAndGetAddressOf()), E_INVALIDARG);
  EXPECT_EQ(Decode(file).bgra, first);
}

TEST_F(ImagingTest, AJpegFrameDecodesShrunkThroughItsTransform) {
  const std::vector<BYTE> pixels = Pattern(64, 40, false);
  ComPtr<IWICBitmapDecoder> decoder;
  ASSERT_EQ(Open(FileOf(GUID_ContainerFormatJpeg, pixels, 64, 40), &decoder), S_OK);
  ComPtr<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(decoder->GetFrame(0, frame.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IWICBitmapSourceTransform> transform;
  ASSERT_EQ(frame.As(&transform), S_OK);

  // Halving 64 x 40 gives 32 x 20, then 16 x 10, then 8 x 5; the last falls below 10 on both
  // sides, so 16 x 10 is the answer.
  UINT width = 10, height = 10;  // 1/4 is the smallest that keeps both sides at least 10
  EXPECT_EQ(transform->GetClosestSize(&width, &height), S_OK);
  EXPECT_EQ(width, 16u);
  EXPECT_EQ(height, 10u);
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  std::vector<BYTE> shrunk(16 * 10 * 4);
  EXPECT_EQ(transform->CopyPixels(nullptr, width, height, &format, WICBitmapTransformRotate0,
                                  16 * 4, static_cast<UINT>(shrunk.size()), shrunk.data()),
            S_OK);
  // JPEG stores no alpha, so the BGRA output has to be filled in as opaque.
  EXPECT_EQ(shrunk[3], 255);
  // A size the frame does not decode to is refused.
  EXPECT_EQ(transform->CopyPixels(nullptr, 20, 12, &format, WICBitmapTransformRotate0, 20 * 4,
                                  20 * 12 * 4, shrunk.data()),
            E_INVALIDARG);

  // PNG decoders cannot shrink, so their frames have no transform.
  ASSERT_EQ(Open(FileOf(GUID_ContainerFormatPng, pixels, 64, 40), &decoder), S_OK);
  ASSERT_EQ(decoder->GetFrame(0, frame.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(frame.As(&transform), E_NOINTERFACE);
}

TEST_F(ImagingTest, CopyPixelsChecksItsRectangleStrideAndBuffer) {
  const std::vector<BYTE> pixels = Pattern(6, 4, false);
  ComPtr<IWICBitmapDecoder> decoder;
  ASSERT_EQ(Open(FileOf(GUID_ContainerFormatBmp, pixels, 6, 4), &decoder), S_OK);
  ComPtr<IWICBitmapFrameDecode> frame;
  ASSERT_EQ(decoder->GetFrame(0, frame.ReleaseAndGetAddressOf()), S_OK);
  WICPixelFormatGUID format{};
  ASSERT_EQ(frame->GetPixelFormat(&format), S_OK);
  ASSERT_EQ(format, GUID_WICPixelFormat24bppBGR);

  // A part of the image: two pixels of the second row, in the frame's own format.
  const WICRect part{3, 1, 2, 1};
  BYTE two[6] = {};
  ASSERT_EQ(frame->CopyPixels(&part, 6, sizeof two, two), S_OK);
  EXPECT_EQ(std::vector<BYTE>(two, two + 3),
            std::vector<BYTE>(&pixels[(6 + 3) * 4], &pixels[(6 + 3) * 4 + 3]));

  // Holds 72 bytes, exactly four rows of 18. Each call below breaks one rule alone: columns 4 to 6
  // pass the last column, 5; a stride of 17 is one byte short of a row; and 71 bytes are one short
  // of the image.
  std::vector<BYTE> buffer(6 * 3 * 4);
  const WICRect outside{4, 0, 3, 1};
  EXPECT_EQ(frame->CopyPixels(&outside, 18, static_cast<UINT>(buffer.size()), buffer.data()),
            E_INVALIDARG);
  EXPECT_EQ(frame->CopyPixels(nullptr, 17, static_cast<UINT>(buffer.size()), buffer.data()),
            E_INVALIDARG);
  EXPECT_EQ(frame->CopyPixels(nullptr, 18, 18 * 4 - 1, buffer.data()),
            WINCODEC_ERR_INSUFFICIENTBUFFER);
}

// A PNG of one pixel whose header is rewritten to declare width x height, its CRC fixed.
std::vector<BYTE> PngDeclaring(UINT width, UINT height) {
  const std::vector<BYTE> pixel(4, 0xFF);
  std::vector<BYTE> file = FileOf(GUID_ContainerFormatPng, pixel, 1, 1);
  // Writes value big-endian, as PNG stores its integers: 65535 becomes 00 00 FF FF. The offsets
  // used below follow from the 8-byte signature and the 8 bytes of length and type that start the
  // IHDR chunk.
  auto put = [&](std::size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<BYTE>(value >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  DWORD crc = 0xFFFFFFFF;  // over the chunk type and data, bytes 12..28
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= file[i];
    // One step of the bit-reflected CRC-32 that PNG uses. 0 - (crc & 1) is all ones when the low
    // bit is set and zero otherwise, so the polynomial is applied only when a one is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  // The checksum must match the new header, or a decoder could refuse the file for its CRC before
  // judging the declared size.
  put(29, ~crc);
  return file;
}

TEST_F(ImagingTest, BadFilesAreRefusedWithTheirReason) {
  const std::vector<BYTE> pixels = Pattern(8, 8, false);
  std::vector<BYTE> gif_declaring_huge = FileOf(GUID_ContainerFormatGif, pixels, 8, 8);
  gif_declaring_huge[6] = gif_declaring_huge[7] = gif_declaring_huge[8] = gif_declaring_huge[9] =
      0xFF;  // a logical screen of 65,535 x 65,535
  std::vector<BYTE> bmp_with_huge_palette = FileOf(GUID_ContainerFormatBmp, pixels, 8, 8);
  // The colour count of a BMP with a 40-byte info header is a little-endian field at offset 46.
  // Its low three bytes become 0x0FEBEB, or 1,043,435 colours, far more than an 8 x 8 file can
  // hold.
  bmp_with_huge_palette[46] = bmp_with_huge_palette[47] = 0xEB;  // colours past the file's end
  bmp_with_huge_palette[48] = 0x0F;
  std::vector<BYTE> webp_declaring_huge = FileOf(GUID_ContainerFormatWebp, pixels, 8, 8);
  // These offsets fit a file whose first chunk is lossy VP8 data: width at 26 and height at 28,
  // each 14 bits with two scaling bits above, hence 16,383 from FF FF.
  for (std::size_t i = 26; i < 30; ++i) webp_declaring_huge[i] = 0xFF;  // 16,383 x 16,383
  struct Row {
    const char* name;
    std::vector<BYTE> file;
    HRESULT hr;
  };
  const Row rows[] = {
      {"a BMP whose colour table runs past its end", bmp_with_huge_palette,
       WINCODEC_ERR_BADHEADER},
      {"a WebP declaring 16,383 x 16,383", webp_declaring_huge, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
      {"no bytes", {}, WINCODEC_ERR_COMPONENTNOTFOUND},
      {"text", {'h', 'e', 'l', 'l', 'o'}, WINCODEC_ERR_COMPONENTNOTFOUND},
      {"a PNG signature alone",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
       WINCODEC_ERR_BADHEADER},
      {"a PNG declaring 65,535 x 65,535", PngDeclaring(65535, 65535),
       WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
      {"a PNG declaring 2^31 x 2", PngDeclaring(0x7FFFFFFF, 2), WINCODEC_ERR_BADHEADER},
      {"a GIF declaring 65,535 x 65,535", gif_declaring_huge, WINCODEC_ERR_IMAGESIZEOUTOFRANGE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Decode(row.file).hr, row.hr);
  }
  // 64 megapixels exactly is still a frame.
  EXPECT_EQ(platform::CheckFrameSize(8192, 8192), S_OK);
  EXPECT_EQ(platform::CheckFrameSize(8193, 8192), WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
}

TEST_F(ImagingTest, ATruncatedFileOfEveryFormatGivesNoPixels) {
  const std::vector<BYTE> pixels = Pattern(40, 30, false);
  for (const GUID* container :
       {&GUID_ContainerFormatPng, &GUID_ContainerFormatJpeg, &GUID_ContainerFormatGif,
        &GUID_ContainerFormatBmp, &GUID_ContainerFormatTiff, &GUID_ContainerFormatIco,
        &GUID_ContainerFormatWebp}) {
    std::vector<BYTE> file = FileOf(*container, pixels, 40, 30);
    file.resize(file.size() / 2);
    SCOPED_TRACE(testing::Message() << "half of a file of format " << container->Data1);
    // Any failure code will do, as a format may notice the missing half when the decoder is
    // created or only when the pixels are copied, and Decode reports both through hr.
    EXPECT_TRUE(FAILED(Decode(file).hr));
  }
}

TEST_F(ImagingTest, AOnePixelImageDecodes) {
  // The partial alpha of 40 also shows that colours stay straight: premultiplied, the blue of 10
  // would come back as about 2.
  const std::vector<BYTE> pixel = {10, 20, 30, 40};
  const Decoded decoded = Decode(FileOf(GUID_ContainerFormatPng, pixel, 1, 1));
  ASSERT_EQ(decoded.hr, S_OK);
  EXPECT_EQ(decoded.bgra, pixel);
}

// Uses plain TEST because the fixture would initialise COM first, and the first call must run
// without it.
TEST(ImagingClassTest, TheFactoryNeedsCom) {
  ComPtr<IWICImagingFactory> factory;
  EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_PPV_ARGS(factory.ReleaseAndGetAddressOf())),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // An interface's identifier is passed as the class, a valid GUID under which no class is
  // registered, so the failure is now about the class and not about COM.
  EXPECT_EQ(CoCreateInstance(IID_IUnknown, nullptr, CLSCTX_INPROC_SERVER,
                             IID_PPV_ARGS(factory.ReleaseAndGetAddressOf())),
            REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

}  // namespace
