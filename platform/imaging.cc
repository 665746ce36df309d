#include "platform/imaging.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "platform/class_table.h"
#include "platform/image_decoders.h"
#include "platform/stream.h"

namespace platform {

HRESULT CheckFrameSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width > kMaxFramePixels || height > kMaxFramePixels ||
      width * height > kMaxFramePixels) {
    return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
  }
  return S_OK;
}

namespace {

// One image file read from its stream: its bytes and its first frame's decoder, shared by the
// decoder object, its frames and their converters.
struct ImageFile {
  std::vector<BYTE> bytes;
  const GUID* container = nullptr;
  std::unique_ptr<FrameDecoder> frame;  // reads `bytes`
};

// The whole stream, read from its start: as much as it says it holds in one read, then, for a
// stream that says less than it has, the rest in chunks.
HRESULT ReadAll(IStream* stream, std::vector<BYTE>* bytes) {
  HRESULT hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  constexpr ULONG kChunk = 64 * 1024;
  STATSTG status{};
  ULONG next = kChunk;
  if (SUCCEEDED(stream->Stat(&status, STATFLAG_NONAME)) && status.cbSize.QuadPart > 0 &&
      status.cbSize.QuadPart < std::numeric_limits<ULONG>::max()) {
    next = static_cast<ULONG>(status.cbSize.QuadPart) + 1;  // one more byte tells the end
  }
  for (;;) {
    const std::size_t used = bytes->size();
    bytes->resize(used + next);
    ULONG read = 0;
    hr = stream->Read(bytes->data() + used, next, &read);
    bytes->resize(used + (SUCCEEDED(hr) ? read : 0));
    if (FAILED(hr)) return hr;
    if (read < next) return S_OK;
    next = kChunk;
  }
}

HRESULT OpenImage(std::vector<BYTE> bytes, std::shared_ptr<ImageFile>* image) {
  auto file = std::make_shared<ImageFile>();
  file->bytes = std::move(bytes);
  for (auto family : {PngFormats, JpegFormats, PixbufFormats}) {
    for (const ImageFormat& format : family()) {
      if (!format.matches(file->bytes)) continue;
      file->container = format.container;
      HRESULT hr = format.open(file->bytes, &file->frame);
      if (FAILED(hr)) return hr;
      *image = std::move(file);
      return S_OK;
    }
  }
  return WINCODEC_ERR_COMPONENTNOTFOUND;
}

WICPixelFormatGUID PixelFormatOf(PixelLayout layout) {
  return layout == PixelLayout::kBgra32 ? GUID_WICPixelFormat32bppBGRA
                                        : GUID_WICPixelFormat24bppBGR;
}

// CopyPixels of a frame decoded in `layout` and shrunk by `shrink`: the whole frame straight
// into the caller's buffer, a part of it through a buffer of the whole.
HRESULT CopyFramePixels(FrameDecoder& frame, PixelLayout layout, UINT shrink, const WICRect* rect,
                        UINT stride, UINT buffer_size, BYTE* buffer) {
  const UINT width = ShrunkSide(frame.Width(), shrink);
  const UINT height = ShrunkSide(frame.Height(), shrink);
  const WICRect whole{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  const WICRect& area = rect != nullptr ? *rect : whole;
  if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 ||
      std::uint64_t{static_cast<UINT>(area.X)} + static_cast<UINT>(area.Width) > width ||
      std::uint64_t{static_cast<UINT>(area.Y)} + static_cast<UINT>(area.Height) > height) {
    return E_INVALIDARG;
  }
  if (buffer == nullptr) return E_INVALIDARG;
  const UINT pixel = BytesPerPixel(layout);
  const std::uint64_t row = std::uint64_t{static_cast<UINT>(area.Width)} * pixel;
  if (stride < row) return E_INVALIDARG;
  if (std::uint64_t{stride} * (static_cast<UINT>(area.Height) - 1) + row > buffer_size) {
    return WINCODEC_ERR_INSUFFICIENTBUFFER;
  }
  if (area.Width == whole.Width && area.Height == whole.Height) {
    return frame.Decode(layout, shrink, buffer, stride);
  }
  const UINT whole_stride = width * pixel;
  std::vector<BYTE> pixels(std::size_t{whole_stride} * height);
  if (HRESULT hr = frame.Decode(layout, shrink, pixels.data(), whole_stride); FAILED(hr)) {
    return hr;
  }
  for (INT y = 0; y < area.Height; ++y) {
    std::memcpy(buffer + std::size_t{stride} * y,
                pixels.data() + std::size_t{whole_stride} * (area.Y + y) +
                    std::size_t{static_cast<UINT>(area.X)} * pixel,
                row);
  }
  return S_OK;
}

// What the objects below share: a reference count that starts at 1 for the creator and
// deletes the object at 0.
class References {
 protected:
  virtual ~References() = default;
  ULONG AddReference() { return ++references_; }
  ULONG ReleaseReference() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// Runs a method's body, answering E_OUTOFMEMORY when memory runs out on the way.
template <typename Body>
HRESULT WithoutThrowing(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

template <typename Interface>
HRESULT Answer(Interface* object, void** ppv) {
  object->AddRef();
  *ppv = object;
  return S_OK;
}

// A source of this component's pixels: a frame, or a converter of one.
class PixelSource : public References {
 public:
  // The image this source copies from, or null before it has one.
  virtual const std::shared_ptr<ImageFile>& Image() const = 0;
};

class Frame final : public IWICBitmapFrameDecode,
                    public IWICBitmapSourceTransform,
                    public PixelSource {
 public:
  explicit Frame(std::shared_ptr<ImageFile> image) : image_(std::move(image)) {}

  const std::shared_ptr<ImageFile>& Image() const override { return image_; }

  // IUnknown

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IWICBitmapSource || riid == IID_IWICBitmapFrameDecode) {
      return Answer<IWICBitmapFrameDecode>(this, ppv);
    }
    if (riid == IID_IWICBitmapSourceTransform && image_->frame->LargestShrink() > 1) {
      return Answer<IWICBitmapSourceTransform>(this, ppv);
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IWICBitmapSource

  HRESULT GetSize(UINT* puiWidth, UINT* puiHeight) override {
    if (puiWidth == nullptr || puiHeight == nullptr) return E_INVALIDARG;
    *puiWidth = image_->frame->Width();
    *puiHeight = image_->frame->Height();
    return S_OK;
  }
  HRESULT GetPixelFormat(WICPixelFormatGUID* pPixelFormat) override {
    if (pPixelFormat == nullptr) return E_INVALIDARG;
    *pPixelFormat = PixelFormatOf(image_->frame->NativeLayout());
    return S_OK;
  }
  HRESULT GetResolution(double* pDpiX, double* pDpiY) override {
    if (pDpiX == nullptr || pDpiY == nullptr) return E_INVALIDARG;
    *pDpiX = *pDpiY = 96.0;
    return S_OK;
  }
  HRESULT CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  HRESULT CopyPixels(const WICRect* prc, UINT cbStride, UINT cbBufferSize,
                     BYTE* pbBuffer) override {
    return WithoutThrowing([&] {
      return CopyFramePixels(*image_->frame, image_->frame->NativeLayout(), 1, prc, cbStride,
                             cbBufferSize, pbBuffer);
    });
  }

  // IWICBitmapFrameDecode

  HRESULT GetMetadataQueryReader(IWICMetadataQueryReader** reader) override {
    if (reader != nullptr) *reader = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  HRESULT GetColorContexts(UINT, IWICColorContext**, UINT* pcActualCount) override {
    if (pcActualCount == nullptr) return E_INVALIDARG;
    *pcActualCount = 0;
    return S_OK;
  }
  HRESULT GetThumbnail(IWICBitmapSource** ppIThumbnail) override {
    if (ppIThumbnail != nullptr) *ppIThumbnail = nullptr;
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
  }

  // IWICBitmapSourceTransform

  HRESULT CopyPixels(const WICRect* prc, UINT uiWidth, UINT uiHeight,
                     WICPixelFormatGUID* pguidDstFormat, WICBitmapTransformOptions dstTransform,
                     UINT nStride, UINT cbBufferSize, BYTE* pbBuffer) override {
    if (prc != nullptr || pguidDstFormat == nullptr || dstTransform != WICBitmapTransformRotate0) {
      return E_INVALIDARG;
    }
    const UINT shrink = ShrinkFor(uiWidth, uiHeight);
    const FrameDecoder& frame = *image_->frame;
    if (ShrunkSide(frame.Width(), shrink) != uiWidth ||
        ShrunkSide(frame.Height(), shrink) != uiHeight) {
      return E_INVALIDARG;
    }
    const PixelLayout layout = *pguidDstFormat == GUID_WICPixelFormat32bppBGRA
                                   ? PixelLayout::kBgra32
                                   : PixelLayout::kBgr24;
    *pguidDstFormat = PixelFormatOf(layout);
    return WithoutThrowing([&] {
      return CopyFramePixels(*image_->frame, layout, shrink, nullptr, nStride, cbBufferSize,
                             pbBuffer);
    });
  }
  HRESULT GetClosestSize(UINT* puiWidth, UINT* puiHeight) override {
    if (puiWidth == nullptr || puiHeight == nullptr) return E_INVALIDARG;
    const UINT shrink = ShrinkFor(*puiWidth, *puiHeight);
    *puiWidth = ShrunkSide(image_->frame->Width(), shrink);
    *puiHeight = ShrunkSide(image_->frame->Height(), shrink);
    return S_OK;
  }
  HRESULT GetClosestPixelFormat(WICPixelFormatGUID* pguidDstFormat) override {
    if (pguidDstFormat == nullptr) return E_INVALIDARG;
    if (*pguidDstFormat != GUID_WICPixelFormat32bppBGRA) {
      *pguidDstFormat = GUID_WICPixelFormat24bppBGR;
    }
    return S_OK;
  }
  HRESULT DoesSupportTransform(WICBitmapTransformOptions dstTransform,
                               BOOL* pfIsSupported) override {
    if (pfIsSupported == nullptr) return E_INVALIDARG;
    *pfIsSupported = dstTransform == WICBitmapTransformRotate0;
    return S_OK;
  }

 private:
  ~Frame() override = default;

  // The largest shrink that keeps the frame at least width x height.
  UINT ShrinkFor(UINT width, UINT height) const {
    const FrameDecoder& frame = *image_->frame;
    UINT shrink = frame.LargestShrink();
    while (shrink > 1 && (ShrunkSide(frame.Width(), shrink) < width ||
                          ShrunkSide(frame.Height(), shrink) < height)) {
      shrink /= 2;
    }
    return shrink;
  }

  const std::shared_ptr<ImageFile> image_;
};

class Decoder final : public IWICBitmapDecoder, private References {
 public:
  explicit Decoder(std::shared_ptr<ImageFile> image) : image_(std::move(image)) {}

  // IUnknown

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IWICBitmapDecoder) return E_NOINTERFACE;
    return Answer<IWICBitmapDecoder>(this, ppv);
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IWICBitmapDecoder

  HRESULT QueryCapability(IStream*, DWORD*) override { return E_NOTIMPL; }
  HRESULT Initialize(IStream*, WICDecodeOptions) override { return WINCODEC_ERR_WRONGSTATE; }
  HRESULT GetContainerFormat(GUID* pguidContainerFormat) override {
    if (pguidContainerFormat == nullptr) return E_INVALIDARG;
    *pguidContainerFormat = *image_->container;
    return S_OK;
  }
  HRESULT GetDecoderInfo(IWICBitmapDecoderInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  HRESULT GetMetadataQueryReader(IWICMetadataQueryReader** reader) override {
    if (reader != nullptr) *reader = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  HRESULT GetPreview(IWICBitmapSource** preview) override {
    if (preview != nullptr) *preview = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
  }
  HRESULT GetColorContexts(UINT, IWICColorContext**, UINT* pcActualCount) override {
    if (pcActualCount == nullptr) return E_INVALIDARG;
    *pcActualCount = 0;
    return S_OK;
  }
  HRESULT GetThumbnail(IWICBitmapSource** ppIThumbnail) override {
    if (ppIThumbnail != nullptr) *ppIThumbnail = nullptr;
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
  }
  HRESULT GetFrameCount(UINT* pCount) override {
    if (pCount == nullptr) return E_INVALIDARG;
    *pCount = 1;
    return S_OK;
  }
  HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** ppIBitmapFrame) override {
    if (ppIBitmapFrame == nullptr) return E_INVALIDARG;
    *ppIBitmapFrame = nullptr;
    if (index != 0) return E_INVALIDARG;
    return WithoutThrowing([&] {
      *ppIBitmapFrame = new Frame(image_);
      return S_OK;
    });
  }

 private:
  ~Decoder() override = default;

  const std::shared_ptr<ImageFile> image_;
};

class FormatConverter final : public IWICFormatConverter, public PixelSource {
 public:
  const std::shared_ptr<ImageFile>& Image() const override { return image_; }

  // IUnknown

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IWICBitmapSource && riid != IID_IWICFormatConverter) {
      return E_NOINTERFACE;
    }
    return Answer<IWICFormatConverter>(this, ppv);
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IWICBitmapSource

  HRESULT GetSize(UINT* puiWidth, UINT* puiHeight) override {
    if (puiWidth == nullptr || puiHeight == nullptr) return E_INVALIDARG;
    if (!image_) return WINCODEC_ERR_NOTINITIALIZED;
    *puiWidth = image_->frame->Width();
    *puiHeight = image_->frame->Height();
    return S_OK;
  }
  HRESULT GetPixelFormat(WICPixelFormatGUID* pPixelFormat) override {
    if (pPixelFormat == nullptr) return E_INVALIDARG;
    if (!image_) return WINCODEC_ERR_NOTINITIALIZED;
    *pPixelFormat = GUID_WICPixelFormat32bppBGRA;
    return S_OK;
  }
  HRESULT GetResolution(double* pDpiX, double* pDpiY) override {
    if (pDpiX == nullptr || pDpiY == nullptr) return E_INVALIDARG;
    if (!image_) return WINCODEC_ERR_NOTINITIALIZED;
    *pDpiX = *pDpiY = 96.0;
    return S_OK;
  }
  HRESULT CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  HRESULT CopyPixels(const WICRect* prc, UINT cbStride, UINT cbBufferSize,
                     BYTE* pbBuffer) override {
    if (!image_) return WINCODEC_ERR_NOTINITIALIZED;
    return WithoutThrowing([&] {
      return CopyFramePixels(*image_->frame, PixelLayout::kBgra32, 1, prc, cbStride, cbBufferSize,
                             pbBuffer);
    });
  }

  // IWICFormatConverter

  HRESULT Initialize(IWICBitmapSource* pISource, REFWICPixelFormatGUID dstFormat,
                     WICBitmapDitherType dither, IWICPalette* pIPalette,
                     double alphaThresholdPercent, WICBitmapPaletteType paletteTranslate) override {
    if (pISource == nullptr) return E_INVALIDARG;
    if (image_) return WINCODEC_ERR_WRONGSTATE;
    if (dither != WICBitmapDitherTypeNone || pIPalette != nullptr || alphaThresholdPercent != 0.0 ||
        paletteTranslate != WICBitmapPaletteTypeCustom) {
      return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }
    const auto* source = dynamic_cast<const PixelSource*>(pISource);
    if (dstFormat != GUID_WICPixelFormat32bppBGRA || source == nullptr || !source->Image()) {
      return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    image_ = source->Image();
    return S_OK;
  }
  HRESULT CanConvert(REFWICPixelFormatGUID srcPixelFormat, REFWICPixelFormatGUID dstPixelFormat,
                     BOOL* pfCanConvert) override {
    if (pfCanConvert == nullptr) return E_INVALIDARG;
    *pfCanConvert = (srcPixelFormat == GUID_WICPixelFormat24bppBGR ||
                     srcPixelFormat == GUID_WICPixelFormat32bppBGRA) &&
                    dstPixelFormat == GUID_WICPixelFormat32bppBGRA;
    return S_OK;
  }

 private:
  ~FormatConverter() override = default;

  std::shared_ptr<ImageFile> image_;  // null until initialised
};

class ImagingFactory final : public IWICImagingFactory, private References {
 public:
  // IUnknown

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IWICImagingFactory) return E_NOINTERFACE;
    return Answer<IWICImagingFactory>(this, ppv);
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return ReleaseReference(); }

  // IWICImagingFactory

  HRESULT CreateDecoderFromStream(IStream* pIStream, const GUID*, WICDecodeOptions,
                                  IWICBitmapDecoder** ppIDecoder) override {
    if (ppIDecoder == nullptr) return E_INVALIDARG;
    *ppIDecoder = nullptr;
    if (pIStream == nullptr) return E_INVALIDARG;
    return WithoutThrowing([&] {
      std::vector<BYTE> bytes;
      HRESULT hr = ReadAll(pIStream, &bytes);
      if (FAILED(hr)) return hr;
      std::shared_ptr<ImageFile> image;
      hr = OpenImage(std::move(bytes), &image);
      if (FAILED(hr)) return hr;
      *ppIDecoder = new Decoder(std::move(image));
      return S_OK;
    });
  }
  HRESULT CreateFormatConverter(IWICFormatConverter** ppIFormatConverter) override {
    if (ppIFormatConverter == nullptr) return E_INVALIDARG;
    return WithoutThrowing([&] {
      *ppIFormatConverter = new FormatConverter;
      return S_OK;
    });
  }

 private:
  ~ImagingFactory() override = default;
};

}  // namespace

HRESULT CreateImagingFactory(REFIID riid, void** ppv) {
  return WithoutThrowing([&] {
    ComPtr<IWICImagingFactory> factory;
    factory.Attach(new ImagingFactory);
    return factory->QueryInterface(riid, ppv);
  });
}

}  // namespace platform
