/*
 * Turns the image bytes that the service sends for an item into a 32-bit bitmap, and finds the
 * date that stamps it. GetThumbnail needs a data-source id, a provider and an absolute id list, in
 * that order, before it asks the service, and a miss at one step ends in null without trying the
 * next. The bytes then go through a WIC decoder to the first frame, a format step and a copy into
 * a DIB section. The calling thread must have initialised COM, since the decoder's factory is
 * created here on each call.
 */
#include <algorithm>
#include <memory>

#include "folder/folder.h"
#include "framework/exceptions.h"
#include "platform/bitmap.h"
#include "platform/com.h"
#include "platform/imaging.h"
#include "platform/property_keys.h"
#include "platform/propsys.h"
#include "platform/stream.h"
#include "platform/time_zone.h"
#include "server/forwarding.h"
#include "thumbnails/item_record.h"
#include "thumbnails/thumbnail_providers.h"
#include "thumbnails/thumbnails.h"

namespace RuvuvOdorazazavOD::Thumbnails {
namespace {

// The frame itself when it is 32bppBGRA already, else a converter to that format.
HRESULT BgraSource(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                   ComPtr<IWICBitmapSource>* source) {
  WICPixelFormatGUID format{};
  HRESULT hr = frame->GetPixelFormat(&format);
  if (FAILED(hr)) return hr;
  if (format == GUID_WICPixelFormat32bppBGRA) {
    *source = ComPtr<IWICBitmapSource>(frame);
    return S_OK;
  }
  ComPtr<IWICFormatConverter> converter;
  hr = factory->CreateFormatConverter(converter.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // Nothing is converted yet: the converter pulls pixels from the frame when CopyToSection calls
  // CopyPixels, so damaged image data may first fail there. A frame without alpha, such as a
  // JPEG's, comes out with alpha 0xFF.
  hr = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                             0.0, WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return hr;
  *source = ComPtr<IWICBitmapSource>(converter.Get());
  return S_OK;
}

// The source's pixels in a new top-down 32-bit DIB section of its size.
HRESULT CopyToSection(IWICBitmapSource* source, HBITMAP* bitmap) {
  UINT width = 0, height = 0;
  HRESULT hr = source->GetSize(&width, &height);
  if (FAILED(hr)) return hr;
  // A small file may declare a huge image: its buffer must stay within the cap, and the
  // size arithmetic within 32 bits.
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxThumbnailPixels) {
    return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr) return E_OUTOFMEMORY;
  // At 4 bytes a pixel each row already ends on the 4-byte boundary a DIB needs, so the stride has
  // no padding: 40 pixels give 160 bytes. At the cap of 2^26 pixels, stride * height is 2^28,
  // which fits a UINT.
  const UINT stride = width * 4;
  hr = source->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits));
  if (FAILED(hr)) {
    // The section is not yet in *bitmap, so it has to be freed here; the caller sees null and has
    // nothing to delete.
    DeleteObject(section);
    return hr;
  }
  *bitmap = section;
  return S_OK;
}

}  // namespace

HRESULT DecodeThumbnail(std::span<const BYTE> image, HBITMAP* bitmap) {
  if (bitmap == nullptr) return E_POINTER;
  *bitmap = nullptr;
  if (image.empty()) return E_INVALIDARG;
  ComPtr<IStream> stream;
  // The stream holds its own copy of the bytes. Attach takes over the one reference the call
  // returns, without adding another.
  stream.Attach(SHCreateMemStream(image.data(), static_cast<UINT>(image.size())));
  if (!stream) return E_OUTOFMEMORY;
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  ComPtr<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoderFromStream(stream.Get(), &GUID_VendorMicrosoft,
                                        WICDecodeMetadataCacheOnDemand,
                                        decoder.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IWICBitmapFrameDecode> frame;
  hr = decoder->GetFrame(0, frame.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IWICBitmapSource> source;
  hr = BgraSource(factory.Get(), frame.Get(), &source);
  if (FAILED(hr)) return hr;
  return CopyToSection(source.Get(), bitmap);
}

HBITMAP GetThumbnail(CNSEItem& item, const CGetThumbnailEventArgs& args) {
  GUID data_source{};
  if (FAILED(COrvikTarnEZMFCFolder::GetDataSourceId(item, data_source))) return nullptr;
  if (!HasThumbnailProvider(data_source)) return nullptr;
  IServer::OwnedIDList absolute = item.GetAbsoluteIDList();
  if (!absolute) return nullptr;
  IServer::GetThumbnailResult thumbnail;
  // The larger side decides, so a 96 x 256 request asks for 256. The answer is not scaled
  // afterwards: the bitmap keeps whatever size the image has.
  if (!Server::GetThumbnail(data_source, absolute, std::max(args.Width, args.Height), thumbnail)
           .Succeeded()) {
    return nullptr;
  }
  HBITMAP bitmap = nullptr;
  // The result can be dropped because DecodeThumbnail leaves the bitmap null on failure, which is
  // already this function's answer for no thumbnail.
  DecodeThumbnail(thumbnail.Image, &bitmap);
  return bitmap;
}

CTime GetThumbnailDateTimeStamp(CNSEItem& item) {
  if (ItemDataOf(item) == nullptr) return CTime::GetCurrentTime();
  CShellColumn column;
  column.Key = PKEY_DateModified;
  column.Type = CShellColumn::kDate;
  column.Index = -1;
  VARIANT value{};
  const bool has_value = item.GetColumnValueEx(&value, column);
  FILETIME utc{};
  // The outcome is kept in a flag so that the variant is cleared once, ahead of both the fallback
  // and the conversion.
  const bool is_time = has_value && SUCCEEDED(VariantToFileTime(value, PSTF_UTC, &utc));
  VariantClear(&value);
  if (!is_time) return CTime::GetCurrentTime();
  SYSTEMTIME universal{}, local{};
  // CTime reads a SYSTEMTIME as local time, so the UTC value is first moved to the current zone
  // (the null argument). Two hours east of UTC, 00:00 UTC becomes 02:00 local, and CTime turns
  // that back into the same instant.
  if (!FileTimeToSystemTime(&utc, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    AfxThrowOleException(E_INVALIDARG);
  }
  return CTime(local);
}

}  // namespace RuvuvOdorazazavOD::Thumbnails
