// The imaging component: a factory (CLSID_WICImagingFactory, made by CoCreateInstance) that
// finds the decoder for an image file in a stream, each decoder's first frame, and a format
// converter to 32bppBGRA. Real GUIDs and IIDs, and Windows' method order; of the factory only
// the methods this platform provides.
//
// Decoders read PNG, JPEG, GIF, BMP, TIFF, ICO and WebP files (image_decoders.h), and offer
// one frame, the file's first. A frame's pixels are decoded when they are copied, never
// before; a frame larger than 64 megapixels is refused when the decoder is created
// (WINCODEC_ERR_IMAGESIZEOUTOFRANGE). Objects of the component may be used from any thread,
// one thread at a time.
#pragma once

#include "platform/com.h"
#include "platform/guid.h"
#include "platform/types.h"

struct IStream;

// {CACAF262-9370-4615-A13B-9F5539DA4C0A}
inline constexpr CLSID CLSID_WICImagingFactory{
    0xCACAF262, 0x9370, 0x4615, {0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA, 0x4C, 0x0A}};
// {F0E749CA-EDEF-4589-A73A-EE0E626A2A2B}
inline constexpr GUID GUID_VendorMicrosoft{
    0xF0E749CA, 0xEDEF, 0x4589, {0xA7, 0x3A, 0xEE, 0x0E, 0x62, 0x6A, 0x2A, 0x2B}};

// Container formats.
// {1B7CFAF4-713F-473C-BBCD-6137425FAEAF}
inline constexpr GUID GUID_ContainerFormatPng{
    0x1B7CFAF4, 0x713F, 0x473C, {0xBB, 0xCD, 0x61, 0x37, 0x42, 0x5F, 0xAE, 0xAF}};
// {19E4A5AA-5662-4FC5-A0C0-1758028E1057}
inline constexpr GUID GUID_ContainerFormatJpeg{
    0x19E4A5AA, 0x5662, 0x4FC5, {0xA0, 0xC0, 0x17, 0x58, 0x02, 0x8E, 0x10, 0x57}};
// {1F8A5601-7D4D-4CBD-9C82-1BC8D4EEB9A5}
inline constexpr GUID GUID_ContainerFormatGif{
    0x1F8A5601, 0x7D4D, 0x4CBD, {0x9C, 0x82, 0x1B, 0xC8, 0xD4, 0xEE, 0xB9, 0xA5}};
// {0AF1D87E-FCFE-4188-BDEB-A7906471CBE3}
inline constexpr GUID GUID_ContainerFormatBmp{
    0x0AF1D87E, 0xFCFE, 0x4188, {0xBD, 0xEB, 0xA7, 0x90, 0x64, 0x71, 0xCB, 0xE3}};
// {163BCC30-E2E9-4F0B-961D-A3E9FDB788A3}
inline constexpr GUID GUID_ContainerFormatTiff{
    0x163BCC30, 0xE2E9, 0x4F0B, {0x96, 0x1D, 0xA3, 0xE9, 0xFD, 0xB7, 0x88, 0xA3}};
// {A3A860C4-338F-4C17-919A-FBA4B5628F21}
inline constexpr GUID GUID_ContainerFormatIco{
    0xA3A860C4, 0x338F, 0x4C17, {0x91, 0x9A, 0xFB, 0xA4, 0xB5, 0x62, 0x8F, 0x21}};
// {E094B0E2-67F2-45B3-B0EA-115337CA7CF3}
inline constexpr GUID GUID_ContainerFormatWebp{
    0xE094B0E2, 0x67F2, 0x45B3, {0xB0, 0xEA, 0x11, 0x53, 0x37, 0xCA, 0x7C, 0xF3}};

// Pixel formats: 8 bits a channel, blue first; BGRA's alpha is straight, not premultiplied.
using WICPixelFormatGUID = GUID;
using REFWICPixelFormatGUID = const GUID&;
// {6FDDC324-4E03-4BFE-B185-3D77768DC90C}
inline constexpr WICPixelFormatGUID GUID_WICPixelFormat24bppBGR{
    0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0C}};
// {6FDDC324-4E03-4BFE-B185-3D77768DC90F}
inline constexpr WICPixelFormatGUID GUID_WICPixelFormat32bppBGRA{
    0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0F}};

enum WICDecodeOptions : int {
  WICDecodeMetadataCacheOnDemand = 0x0,
  WICDecodeMetadataCacheOnLoad = 0x1,
};

enum WICBitmapDitherType : int {
  WICBitmapDitherTypeNone = 0x0,
  WICBitmapDitherTypeSolid = 0x0,
};

enum WICBitmapPaletteType : int {
  WICBitmapPaletteTypeCustom = 0x0,
};

enum WICBitmapTransformOptions : int {
  WICBitmapTransformRotate0 = 0x0,
};

// A rectangle of pixels; a null WICRect* means the whole image.
struct WICRect {
  INT X;
  INT Y;
  INT Width;
  INT Height;
};

// Pass through untouched: this component has no palettes, metadata, colour contexts or
// component information.
struct IWICPalette;
struct IWICMetadataQueryReader;
struct IWICColorContext;
struct IWICBitmapDecoderInfo;

// {00000120-A8F2-4877-BA0A-FD2B6645FB94}
inline constexpr IID IID_IWICBitmapSource{
    0x00000120, 0xA8F2, 0x4877, {0xBA, 0x0A, 0xFD, 0x2B, 0x66, 0x45, 0xFB, 0x94}};
// {3B16811B-6A43-4EC9-A813-3D930C13B940}
inline constexpr IID IID_IWICBitmapFrameDecode{
    0x3B16811B, 0x6A43, 0x4EC9, {0xA8, 0x13, 0x3D, 0x93, 0x0C, 0x13, 0xB9, 0x40}};
// {3B16811B-6A43-4EC9-B713-3D5A0C13B940}
inline constexpr IID IID_IWICBitmapSourceTransform{
    0x3B16811B, 0x6A43, 0x4EC9, {0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40}};
// {9EDDE9E7-8DEE-47EA-99DF-E6FAF2ED44BF}
inline constexpr IID IID_IWICBitmapDecoder{
    0x9EDDE9E7, 0x8DEE, 0x47EA, {0x99, 0xDF, 0xE6, 0xFA, 0xF2, 0xED, 0x44, 0xBF}};
// {00000301-A8F2-4877-BA0A-FD2B6645FB94}
inline constexpr IID IID_IWICFormatConverter{
    0x00000301, 0xA8F2, 0x4877, {0xBA, 0x0A, 0xFD, 0x2B, 0x66, 0x45, 0xFB, 0x94}};
// {EC5EC8A9-C395-4314-9C77-54D7A935FF70}
inline constexpr IID IID_IWICImagingFactory{
    0xEC5EC8A9, 0xC395, 0x4314, {0x9C, 0x77, 0x54, 0xD7, 0xA9, 0x35, 0xFF, 0x70}};

struct IWICBitmapSource : IUnknown {
  static constexpr const IID& kIid = IID_IWICBitmapSource;

  virtual HRESULT GetSize(UINT* puiWidth, UINT* puiHeight) = 0;
  virtual HRESULT GetPixelFormat(WICPixelFormatGUID* pPixelFormat) = 0;
  // 96 x 96 dots per inch: the files' own resolutions are not read.
  virtual HRESULT GetResolution(double* pDpiX, double* pDpiY) = 0;
  // The formats offered have no palette: WINCODEC_ERR_PALETTEUNAVAILABLE.
  virtual HRESULT CopyPalette(IWICPalette* pIPalette) = 0;
  // Copies the pixels of prc (null: all) in the source's pixel format, rows cbStride bytes
  // apart, into pbBuffer of cbBufferSize bytes. E_INVALIDARG for a rectangle outside the image
  // or a stride shorter than a row, WINCODEC_ERR_INSUFFICIENTBUFFER for a buffer too small,
  // WINCODEC_ERR_BADIMAGE when the pixels cannot be decoded.
  virtual HRESULT CopyPixels(const WICRect* prc, UINT cbStride, UINT cbBufferSize,
                             BYTE* pbBuffer) = 0;
};

struct IWICBitmapFrameDecode : IWICBitmapSource {
  static constexpr const IID& kIid = IID_IWICBitmapFrameDecode;

  // No metadata, colour contexts or embedded thumbnails: WINCODEC_ERR_UNSUPPORTEDOPERATION,
  // a count of 0 and WINCODEC_ERR_CODECNOTHUMBNAIL.
  virtual HRESULT GetMetadataQueryReader(IWICMetadataQueryReader** ppIMetadataQueryReader) = 0;
  virtual HRESULT GetColorContexts(UINT cCount, IWICColorContext** ppIColorContexts,
                                   UINT* pcActualCount) = 0;
  virtual HRESULT GetThumbnail(IWICBitmapSource** ppIThumbnail) = 0;
};

// A frame that can be decoded shrunk, asked for with QueryInterface; only the JPEG decoder's
// frames answer it, shrinking each side by 2, 4 or 8 while decoding.
struct IWICBitmapSourceTransform : IUnknown {
  static constexpr const IID& kIid = IID_IWICBitmapSourceTransform;

  // Copies the whole frame decoded at uiWidth x uiHeight, a size GetClosestSize answered, in
  // *pguidDstFormat (GetClosestPixelFormat's answer), rows nStride bytes apart. Only
  // WICBitmapTransformRotate0 and a null prc; E_INVALIDARG otherwise.
  virtual HRESULT CopyPixels(const WICRect* prc, UINT uiWidth, UINT uiHeight,
                             WICPixelFormatGUID* pguidDstFormat,
                             WICBitmapTransformOptions dstTransform, UINT nStride,
                             UINT cbBufferSize, BYTE* pbBuffer) = 0;
  // The smallest size the frame decodes to that is at least *puiWidth x *puiHeight (the full
  // size when none is).
  virtual HRESULT GetClosestSize(UINT* puiWidth, UINT* puiHeight) = 0;
  // 32bppBGRA for 32bppBGRA, else 24bppBGR.
  virtual HRESULT GetClosestPixelFormat(WICPixelFormatGUID* pguidDstFormat) = 0;
  virtual HRESULT DoesSupportTransform(WICBitmapTransformOptions dstTransform,
                                       BOOL* pfIsSupported) = 0;
};

struct IWICBitmapDecoder : IUnknown {
  static constexpr const IID& kIid = IID_IWICBitmapDecoder;

  // A decoder from the factory has its stream: QueryCapability and GetDecoderInfo answer
  // E_NOTIMPL, Initialize WINCODEC_ERR_WRONGSTATE. The palette, metadata, preview, colour
  // contexts and thumbnail of the file as a whole are as for its frame.
  virtual HRESULT QueryCapability(IStream* pIStream, DWORD* pdwCapability) = 0;
  virtual HRESULT Initialize(IStream* pIStream, WICDecodeOptions cacheOptions) = 0;
  // GUID_ContainerFormat* of the file's format.
  virtual HRESULT GetContainerFormat(GUID* pguidContainerFormat) = 0;
  virtual HRESULT GetDecoderInfo(IWICBitmapDecoderInfo** ppIDecoderInfo) = 0;
  virtual HRESULT CopyPalette(IWICPalette* pIPalette) = 0;
  virtual HRESULT GetMetadataQueryReader(IWICMetadataQueryReader** ppIMetadataQueryReader) = 0;
  virtual HRESULT GetPreview(IWICBitmapSource** ppIBitmapSource) = 0;
  virtual HRESULT GetColorContexts(UINT cCount, IWICColorContext** ppIColorContexts,
                                   UINT* pcActualCount) = 0;
  virtual HRESULT GetThumbnail(IWICBitmapSource** ppIThumbnail) = 0;
  // 1: only the first frame is offered.
  virtual HRESULT GetFrameCount(UINT* pCount) = 0;
  // Frame 0; E_INVALIDARG for any other.
  virtual HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** ppIBitmapFrame) = 0;
};

struct IWICFormatConverter : IWICBitmapSource {
  static constexpr const IID& kIid = IID_IWICFormatConverter;

  // Converts a frame of this component's decoders to GUID_WICPixelFormat32bppBGRA, decoding
  // straight into that format. E_INVALIDARG for a null source; WINCODEC_ERR_UNSUPPORTEDOPERATION
  // for a dither, palette or threshold other than none; WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT for
  // another destination format or a source that is not such a frame; WINCODEC_ERR_WRONGSTATE
  // when initialised already. The source methods answer WINCODEC_ERR_NOTINITIALIZED before.
  virtual HRESULT Initialize(IWICBitmapSource* pISource, REFWICPixelFormatGUID dstFormat,
                             WICBitmapDitherType dither, IWICPalette* pIPalette,
                             double alphaThresholdPercent,
                             WICBitmapPaletteType paletteTranslate) = 0;
  virtual HRESULT CanConvert(REFWICPixelFormatGUID srcPixelFormat,
                             REFWICPixelFormatGUID dstPixelFormat, BOOL* pfCanConvert) = 0;
};

struct IWICImagingFactory : IUnknown {
  static constexpr const IID& kIid = IID_IWICImagingFactory;

  // The decoder of the image in pIStream, which is read from its start to its end now and
  // not afterwards (the decoder keeps the bytes). pguidVendor (may be null) and
  // metadataOptions are accepted and change nothing: there is one decoder per format.
  // E_INVALIDARG for a null stream or out pointer; WINCODEC_ERR_COMPONENTNOTFOUND for bytes
  // that are no format the component reads; WINCODEC_ERR_BADHEADER for a header the format's
  // library refuses; WINCODEC_ERR_IMAGESIZEOUTOFRANGE for a frame over 64 megapixels; the
  // stream's error when it cannot be read.
  virtual HRESULT CreateDecoderFromStream(IStream* pIStream, const GUID* pguidVendor,
                                          WICDecodeOptions metadataOptions,
                                          IWICBitmapDecoder** ppIDecoder) = 0;
  // A converter to be initialised.
  virtual HRESULT CreateFormatConverter(IWICFormatConverter** ppIFormatConverter) = 0;
};
