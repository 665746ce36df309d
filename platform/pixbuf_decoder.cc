// GIF, BMP, TIFF, ICO and WebP files through gdk-pixbuf's loaders, each asked for by name so
// that no other loader ever sees the bytes. A loader decodes the whole file as it is fed;
// its first frame is the one kept, swizzled from RGB(A) when the component asks for pixels.
//
// The platform's headers first: GLib defines TRUE and FALSE as macros unless they are defined.
#include "platform/errors.h"
#include "platform/image_decoders.h"
#include "platform/imaging.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform {
namespace {

bool StartsWith(std::span<const BYTE> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool IsGif(std::span<const BYTE> bytes) {
  return StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a");
}
bool IsBmp(std::span<const BYTE> bytes) {
  return StartsWith(bytes, "BM");
}
bool IsTiff(std::span<const BYTE> bytes) {
  return StartsWith(bytes, {"II*\0", 4}) || StartsWith(bytes, {"MM\0*", 4});
}
// An icon directory (reserved 0, type 1) with at least one image.
bool IsIco(std::span<const BYTE> bytes) {
  return StartsWith(bytes, {"\0\0\1\0", 4}) && bytes.size() >= 6 && (bytes[4] | bytes[5]) != 0;
}
bool IsWebp(std::span<const BYTE> bytes) {
  return StartsWith(bytes, "RIFF") && bytes.size() >= 12 &&
         std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

// Swizzles a pixbuf's 8-bit RGB(A) into `layout`, rows `stride` bytes apart.
void CopyAsBgr(const GdkPixbuf* pixbuf, PixelLayout layout, BYTE* buffer, UINT stride) {
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const UINT width = gdk_pixbuf_get_width(pixbuf);
  const UINT height = gdk_pixbuf_get_height(pixbuf);
  const UINT out_size = BytesPerPixel(layout);
  for (UINT y = 0; y < height; ++y) {
    const guint8* in = pixels + std::size_t{y} * rowstride;
    BYTE* out = buffer + std::size_t{y} * stride;
    for (UINT x = 0; x < width; ++x, in += channels, out += out_size) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (out_size == 4) out[3] = channels == 4 ? in[3] : 0xFF;
    }
  }
}

class PixbufDecoder final : public FrameDecoder {
 public:
  explicit PixbufDecoder(GdkPixbuf* pixbuf)
      : FrameDecoder(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                     gdk_pixbuf_get_has_alpha(pixbuf) ? PixelLayout::kBgra32 : PixelLayout::kBgr24),
        pixbuf_(pixbuf) {
    g_object_ref(pixbuf_);
  }
  ~PixbufDecoder() override { g_object_unref(pixbuf_); }

  HRESULT Decode(PixelLayout layout, UINT, BYTE* buffer, UINT stride) override {
    CopyAsBgr(pixbuf_, layout, buffer, stride);
    return S_OK;
  }

 private:
  GdkPixbuf* pixbuf_;  // referenced
};

// What the loader's signals told while it read: whether the size was refused, and how many
// pixels it decoded. Some loaders take a file that ends early without complaint and leave
// the rest of the picture blank; a picture not decoded whole is a damaged one.
struct Progress {
  HRESULT size_check = S_OK;
  std::uint64_t pixels_decoded = 0;
};

void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, Progress* progress) {
  progress->size_check = CheckFrameSize(width < 0 ? 0 : width, height < 0 ? 0 : height);
  // Asking for no pixels tells the loader to allocate nothing for the frame.
  if (FAILED(progress->size_check)) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

void OnAreaUpdated(GdkPixbufLoader*, int, int, int width, int height, Progress* progress) {
  if (width > 0 && height > 0) {
    progress->pixels_decoded +=
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  }
}

HRESULT OpenWithLoader(const char* loader_name, std::span<const BYTE> bytes,
                       std::unique_ptr<FrameDecoder>* decoder) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loader_name, nullptr);
  if (loader == nullptr) return WINCODEC_ERR_COMPONENTNOTFOUND;
  Progress progress;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &progress);
  g_signal_connect(loader, "area-updated", G_CALLBACK(OnAreaUpdated), &progress);
  // A loader whose write fails has closed itself; one that took every byte is closed here, as
  // they are all there is.
  const bool read = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
                    gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);  // the loader's, first frame
  HRESULT hr = progress.size_check;
  if (SUCCEEDED(hr) && (!read || pixbuf == nullptr)) hr = WINCODEC_ERR_BADHEADER;
  // Only 8-bit RGB(A) is swizzled; the loaders make no other kind.
  if (SUCCEEDED(hr) && (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
                        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)) {
    hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  }
  if (SUCCEEDED(hr)) {
    hr = CheckFrameSize(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
  }
  if (SUCCEEDED(hr) &&
      progress.pixels_decoded < std::uint64_t{static_cast<UINT>(gdk_pixbuf_get_width(pixbuf))} *
                                    static_cast<UINT>(gdk_pixbuf_get_height(pixbuf))) {
    hr = WINCODEC_ERR_BADIMAGE;
  }
  if (SUCCEEDED(hr)) *decoder = std::make_unique<PixbufDecoder>(pixbuf);
  g_object_unref(loader);
  return hr;
}

template <const char* kLoader>
HRESULT Open(std::span<const BYTE> bytes, std::unique_ptr<FrameDecoder>* decoder) {
  return OpenWithLoader(kLoader, bytes, decoder);
}

constexpr char kGif[] = "gif";
constexpr char kBmp[] = "bmp";
constexpr char kTiff[] = "tiff";
constexpr char kIco[] = "ico";
constexpr char kWebp[] = "webp";

std::uint32_t LittleEndian32(std::span<const BYTE> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The loaders below trust what a header says of the file's layout and allocate for it, so a
// few bytes could ask for gigabytes; a header that places anything past the file's end is
// refused before they see it.

// A bitmap's pixels start within the file, after a DIB header that fits in it and declares
// one plane of a bit depth the format has, at a size within the cap.
HRESULT OpenBmp(std::span<const BYTE> bytes, std::unique_ptr<FrameDecoder>* decoder) {
  constexpr std::size_t kFileHeader = 14, kCoreHeader = 12;
  if (bytes.size() < kFileHeader + kCoreHeader || LittleEndian32(bytes, 10) >= bytes.size()) {
    return WINCODEC_ERR_BADHEADER;
  }
  const std::uint32_t header = LittleEndian32(bytes, kFileHeader);
  if (header < kCoreHeader || header > bytes.size() - kFileHeader) return WINCODEC_ERR_BADHEADER;
  const bool core = header == kCoreHeader;  // 16-bit sides
  const std::int64_t width =
      core ? bytes[18] | bytes[19] << 8 : static_cast<std::int32_t>(LittleEndian32(bytes, 18));
  const std::int64_t height =
      core ? bytes[20] | bytes[21] << 8 : static_cast<std::int32_t>(LittleEndian32(bytes, 22));
  const std::size_t planes_at = core ? 22 : 26;
  const int planes = bytes[planes_at] | bytes[planes_at + 1] << 8;
  const int bits = bytes[planes_at + 2] | bytes[planes_at + 3] << 8;
  if (planes != 1 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    return WINCODEC_ERR_BADHEADER;
  }
  // The colour table, as long as the header says, lies within the file too.
  if (!core && header >= 40 && LittleEndian32(bytes, 46) > bytes.size() / 4) {
    return WINCODEC_ERR_BADHEADER;
  }
  if (HRESULT hr = CheckFrameSize(width < 0 ? -width : width, height < 0 ? -height : height);
      FAILED(hr)) {
    return hr;
  }
  return OpenWithLoader(kBmp, bytes, decoder);
}

// Each image of an icon lies within the file.
HRESULT OpenIco(std::span<const BYTE> bytes, std::unique_ptr<FrameDecoder>* decoder) {
  const std::size_t count = bytes[4] | bytes[5] << 8;
  constexpr std::size_t kDirectory = 6, kEntry = 16;
  if (bytes.size() < kDirectory + count * kEntry) return WINCODEC_ERR_BADHEADER;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kDirectory + i * kEntry;
    const std::uint64_t size = LittleEndian32(bytes, entry + 8);
    const std::uint64_t offset = LittleEndian32(bytes, entry + 12);
    if (offset + size > bytes.size()) return WINCODEC_ERR_BADHEADER;
  }
  return OpenWithLoader(kIco, bytes, decoder);
}

// The canvas of a WebP file, from its first chunk: the extended header's (VP8X), a lossy
// frame's (VP8) or a lossless one's (VP8L); nullopt when the chunk does not say.
std::optional<std::pair<std::uint64_t, std::uint64_t>> WebpCanvas(std::span<const BYTE> bytes) {
  constexpr std::size_t kChunk = 12, kData = 20;
  if (bytes.size() < kData + 10) return std::nullopt;
  const BYTE* chunk = bytes.data() + kChunk;
  const BYTE* data = bytes.data() + kData;
  if (std::memcmp(chunk, "VP8X", 4) == 0) {
    return std::pair{(data[4] | data[5] << 8 | std::uint64_t{data[6]} << 16) + 1,
                     (data[7] | data[8] << 8 | std::uint64_t{data[9]} << 16) + 1};
  }
  if (std::memcmp(chunk, "VP8 ", 4) == 0) {
    return std::pair{std::uint64_t((data[6] | data[7] << 8) & 0x3FFF),
                     std::uint64_t((data[8] | data[9] << 8) & 0x3FFF)};
  }
  if (std::memcmp(chunk, "VP8L", 4) == 0) {
    const std::uint32_t sides = LittleEndian32(bytes, kData + 1);
    return std::pair{std::uint64_t(sides & 0x3FFF) + 1, std::uint64_t(sides >> 14 & 0x3FFF) + 1};
  }
  return std::nullopt;
}

// The WebP loader allocates its canvas before asking whether it may, and decodes a file that
// ends early without a word; the headers say both how large and how long the file is.
HRESULT OpenWebp(std::span<const BYTE> bytes, std::unique_ptr<FrameDecoder>* decoder) {
  if (bytes.size() < LittleEndian32(bytes, 4) + std::uint64_t{8}) return WINCODEC_ERR_BADIMAGE;
  const auto canvas = WebpCanvas(bytes);
  if (!canvas) return WINCODEC_ERR_BADHEADER;
  if (HRESULT hr = CheckFrameSize(canvas->first, canvas->second); FAILED(hr)) return hr;
  return OpenWithLoader(kWebp, bytes, decoder);
}

constexpr ImageFormat kFormats[] = {
    {&GUID_ContainerFormatGif, IsGif, Open<kGif>},    {&GUID_ContainerFormatBmp, IsBmp, OpenBmp},
    {&GUID_ContainerFormatTiff, IsTiff, Open<kTiff>}, {&GUID_ContainerFormatIco, IsIco, OpenIco},
    {&GUID_ContainerFormatWebp, IsWebp, OpenWebp},
};

}  // namespace

std::span<const ImageFormat> PixbufFormats() {
  return kFormats;
}

HRESULT DecodeFileAtSize(const std::string& path, UINT size, std::vector<BYTE>* bgra, UINT* width,
                         UINT* height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(path.c_str(), static_cast<int>(size),
                                                       static_cast<int>(size), nullptr);
  if (pixbuf == nullptr) return WINCODEC_ERR_BADIMAGE;
  HRESULT hr = gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
                       gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB
                   ? S_OK
                   : WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(hr)) {
    *width = gdk_pixbuf_get_width(pixbuf);
    *height = gdk_pixbuf_get_height(pixbuf);
    bgra->resize(std::size_t{*width} * *height * 4);
    CopyAsBgr(pixbuf, PixelLayout::kBgra32, bgra->data(), *width * 4);
  }
  g_object_unref(pixbuf);
  return hr;
}

}  // namespace platform
