#include "service/images/picture_files.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/com.h"
#include "platform/image_encoder.h"
#include "platform/imaging.h"
#include "platform/message_table.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace service {
namespace {

// Red and blue trade places: the platform's pixels are BGRA, the service's RGBA.
void SwapRedAndBlue(std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

Status Refused(HRESULT hr) {
  return Status(StatusCode::kInvalidArgument, "The file is not a picture this service reads: " +
                                                  platform::Utf16ToUtf8(platform::FailureText(hr)));
}

// The calling thread in COM for as long as it lives; the service's threads are no
// apartment's otherwise.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

// The frame decoded straight in BGRA at the smallest size it shrinks to that keeps the
// longer side at least `at_least`.
HRESULT DecodeShrunk(IWICBitmapFrameDecode* frame, std::uint32_t at_least, Image* image) {
  ComPtr<IWICBitmapSourceTransform> transform;
  UINT width = 0, height = 0;
  HRESULT hr = frame->GetSize(&width, &height);
  if (FAILED(hr)) return hr;
  if (at_least != 0 && SUCCEEDED(ComPtr<IWICBitmapFrameDecode>(frame).As(&transform))) {
    // The size that gives the longer side `at_least`, the shorter in proportion.
    const double scale = static_cast<double>(at_least) / std::max(width, height);
    UINT wanted_width = std::max<UINT>(1, static_cast<UINT>(width * scale));
    UINT wanted_height = std::max<UINT>(1, static_cast<UINT>(height * scale));
    if (SUCCEEDED(transform->GetClosestSize(&wanted_width, &wanted_height))) {
      image->width = wanted_width;
      image->height = wanted_height;
      image->rgba.resize(std::size_t{wanted_width} * wanted_height * 4);
      WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
      return transform->CopyPixels(nullptr, wanted_width, wanted_height, &format,
                                   WICBitmapTransformRotate0, wanted_width * 4,
                                   static_cast<UINT>(image->rgba.size()), image->rgba.data());
    }
  }
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICFormatConverter> converter;
  hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                        IID_PPV_ARGS(factory.ReleaseAndGetAddressOf()));
  if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(converter.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) {
    hr = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                               nullptr, 0.0, WICBitmapPaletteTypeCustom);
  }
  if (FAILED(hr)) return hr;
  image->width = width;
  image->height = height;
  image->rgba.resize(std::size_t{width} * height * 4);
  return converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image->rgba.size()),
                               image->rgba.data());
}

}  // namespace

Result<Image> DecodePicture(std::span<const std::uint8_t> bytes, std::uint32_t at_least) {
  const ComScope com;
  ComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
  if (!stream) return Status(StatusCode::kOutOfMemory, "No memory for the picture.");
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.ReleaseAndGetAddressOf()));
  if (SUCCEEDED(hr)) {
    hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                          decoder.ReleaseAndGetAddressOf());
  }
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.ReleaseAndGetAddressOf());
  Image image;
  if (SUCCEEDED(hr)) hr = DecodeShrunk(frame.Get(), at_least, &image);
  if (hr == E_OUTOFMEMORY) return Status(StatusCode::kOutOfMemory, "No memory for the picture.");
  if (FAILED(hr)) return Refused(hr);
  SwapRedAndBlue(image.rgba);
  return image;
}

Result<std::vector<std::uint8_t>> EncodePicture(REFGUID container, std::span<const Image> frames) {
  std::vector<Image> bgra(frames.begin(), frames.end());  // the service's copies, swizzled
  std::vector<platform::BgraPixels> pixels;
  for (Image& frame : bgra) {
    if (frame.rgba.size() != std::size_t{frame.width} * frame.height * 4) {
      return Status(StatusCode::kInvalidArgument,
                    "The picture to write has the wrong number of pixels.");
    }
    SwapRedAndBlue(frame.rgba);
    pixels.push_back({frame.width, frame.height, frame.width * 4, frame.rgba.data()});
  }
  std::vector<std::uint8_t> file;
  if (const HRESULT hr = platform::EncodeImageFile(container, pixels, &file); FAILED(hr)) {
    return Status(
        StatusCode::kInvalidArgument,
        "Could not write the picture: " + platform::Utf16ToUtf8(platform::FailureText(hr)));
  }
  return file;
}

}  // namespace service
