// Decodes any bytes as the thumbnail path does: a bitmap within the size cap whose description
// matches the image, or no bitmap and a failure.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/bitmap.h"
#include "platform/com.h"
#include "thumbnails/thumbnails.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com)) std::abort();
  HBITMAP bitmap = nullptr;
  const HRESULT hr = RuvuvOdorazazavOD::Thumbnails::DecodeThumbnail(std::span(data, size), &bitmap);
  if (FAILED(hr)) {
    if (bitmap != nullptr) std::abort();
    return 0;
  }
  DIBSECTION section{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof section, &section) != sizeof section ||
      section.dsBm.bmBitsPixel != 32 || section.dsBmih.biHeight >= 0 ||
      std::uint64_t(section.dsBm.bmWidth) * section.dsBm.bmHeight >
          RuvuvOdorazazavOD::Thumbnails::kMaxThumbnailPixels) {
    std::abort();
  }
  DeleteObject(bitmap);
  return 0;
}
