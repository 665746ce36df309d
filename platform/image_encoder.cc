// The platform's headers first: GLib defines TRUE and FALSE as macros unless they are defined.
#include "platform/image_encoder.h"
#include "platform/errors.h"
#include "platform/imaging.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <png.h>

namespace platform {
namespace {

HRESULT EncodePng(const BgraPixels& frame, std::vector<BYTE>* file) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = frame.width;
  png.height = frame.height;
  png.format = PNG_FORMAT_BGRA;
  png.flags = PNG_IMAGE_FLAG_FAST;
  const auto stride = static_cast<png_int_32>(frame.stride);
  // Written once into room for the largest file the pixels can make (measuring first would
  // compress them twice).
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  file->resize(size);
  if (!png_image_write_to_memory(&png, file->data(), &size, 0, frame.pixels, stride, nullptr)) {
    file->clear();
    return E_FAIL;
  }
  file->resize(size);
  return S_OK;
}

// GIF: each frame mapped onto the web palette, index 216 transparent.
constexpr int kTransparentIndex = 216;

int WebPaletteIndex(const BYTE* bgra) {
  if (bgra[3] < 128) return kTransparentIndex;
  auto level = [](BYTE channel) { return (channel + 25) / 51; };  // 0..5
  return level(bgra[2]) * 36 + level(bgra[1]) * 6 + level(bgra[0]);
}

// Both libraries' write callbacks: a failed allocation is a failed write, never an exception
// through C frames.
bool Append(void* file, const void* bytes, std::size_t count) {
  auto* vector = static_cast<std::vector<BYTE>*>(file);
  const auto* begin = static_cast<const BYTE*>(bytes);
  try {
    vector->insert(vector->end(), begin, begin + count);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int WriteToVector(GifFileType* gif, const GifByteType* bytes, int count) {
  return Append(gif->UserData, bytes, count) ? count : 0;
}

HRESULT EncodeGif(std::span<const BgraPixels> frames, std::vector<BYTE>* file) {
  GifColorType colours[256] = {};
  for (int i = 0; i < 216; ++i) {
    colours[i] = {static_cast<GifByteType>(i / 36 * 51), static_cast<GifByteType>(i / 6 % 6 * 51),
                  static_cast<GifByteType>(i % 6 * 51)};
  }
  int error = 0;
  GifFileType* gif = EGifOpen(file, WriteToVector, &error);
  if (gif == nullptr) return E_FAIL;
  ColorMapObject* palette = GifMakeMapObject(256, colours);
  const UINT width = frames[0].width;
  const UINT height = frames[0].height;
  bool written =
      palette != nullptr && EGifPutScreenDesc(gif, static_cast<int>(width),
                                              static_cast<int>(height), 8, 0, palette) == GIF_OK;
  if (written && frames.size() > 1) {
    // The application extension that makes the animation loop.
    const GifByteType loop[] = {1, 0, 0};
    written = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
              EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK &&
              EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  std::vector<GifPixelType> row;
  for (const BgraPixels& frame : frames) {
    if (!written) break;
    const GraphicsControlBlock control{DISPOSE_BACKGROUND, false, 10, kTransparentIndex};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    written =
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK &&
        EGifPutImageDesc(gif, 0, 0, static_cast<int>(std::min(frame.width, width)),
                         static_cast<int>(std::min(frame.height, height)), false,
                         nullptr) == GIF_OK;
    row.resize(std::min(frame.width, width));
    for (UINT y = 0; written && y < std::min(frame.height, height); ++y) {
      const BYTE* in = frame.pixels + std::size_t{y} * frame.stride;
      for (std::size_t x = 0; x < row.size(); ++x) row[x] = WebPaletteIndex(in + x * 4);
      written = EGifPutLine(gif, row.data(), static_cast<int>(row.size())) == GIF_OK;
    }
  }
  GifFreeMapObject(palette);
  const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
  return written && closed ? S_OK : E_FAIL;
}

gboolean AppendToVector(const gchar* bytes, gsize count, GError**, gpointer file) {
  return Append(file, bytes, count);
}

HRESULT EncodeWithPixbuf(const char* type, const BgraPixels& frame, std::vector<BYTE>* file) {
  const bool alpha = std::strcmp(type, "jpeg") != 0 && std::strcmp(type, "bmp") != 0;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, static_cast<int>(frame.width),
                                     static_cast<int>(frame.height));
  if (pixbuf == nullptr) return E_OUTOFMEMORY;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (UINT y = 0; y < frame.height; ++y) {
    const BYTE* in = frame.pixels + std::size_t{y} * frame.stride;
    guint8* out = pixels + std::size_t{y} * rowstride;
    for (UINT x = 0; x < frame.width; ++x, in += 4, out += channels) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (alpha) out[3] = in[3];
    }
  }
  const bool saved =
      gdk_pixbuf_save_to_callbackv(pixbuf, AppendToVector, file, type, nullptr, nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved ? S_OK : E_FAIL;
}

struct Writer {
  const GUID* container;
  const char* pixbuf_type;  // null: its own writer
};

constexpr Writer kWriters[] = {
    {&GUID_ContainerFormatPng, nullptr}, {&GUID_ContainerFormatGif, nullptr},
    {&GUID_ContainerFormatJpeg, "jpeg"}, {&GUID_ContainerFormatBmp, "bmp"},
    {&GUID_ContainerFormatTiff, "tiff"}, {&GUID_ContainerFormatIco, "ico"},
    {&GUID_ContainerFormatWebp, "webp"},
};

}  // namespace

HRESULT EncodeImageFile(REFGUID container, std::span<const BgraPixels> frames,
                        std::vector<BYTE>* file) {
  if (file == nullptr || frames.empty()) return E_INVALIDARG;
  file->clear();
  for (const BgraPixels& frame : frames) {
    if (frame.width == 0 || frame.height == 0 || frame.pixels == nullptr ||
        frame.stride < std::uint64_t{frame.width} * 4) {
      return E_INVALIDARG;
    }
  }
  const Writer* writer = std::find_if(std::begin(kWriters), std::end(kWriters),
                                      [&](const Writer& w) { return *w.container == container; });
  if (writer == std::end(kWriters)) return WINCODEC_ERR_COMPONENTNOTFOUND;
  if (container == GUID_ContainerFormatGif) return EncodeGif(frames, file);
  if (frames.size() > 1) return E_INVALIDARG;
  try {
    if (container == GUID_ContainerFormatPng) return EncodePng(frames[0], file);
    return EncodeWithPixbuf(writer->pixbuf_type, frames[0], file);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace platform
