/*
 * Makes zeroed pixel sections in ordinary memory and keeps each one in a process-wide table, under
 * an integer that serves as its handle. CreateDIBSection checks the header, allocates and adds the
 * entry; GetObjectW looks the entry up and copies out its description; DeleteObject removes it.
 * One mutex guards the table but not the pixels: callers write those through the raw pointer,
 * which is good only until DeleteObject.
 */
#include "platform/bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/errors.h"

namespace {

// The largest section CreateDIBSection makes.
constexpr std::uint64_t kMaxSectionBytes = std::uint64_t{1} << 30;

struct FreeBits {
  void operator()(BYTE* bits) const { std::free(bits); }
};

struct Bitmap {
  // The caller's header with biSize rewritten to 40; biHeight keeps its sign, so GetObjectW can
  // report the row order.
  BITMAPINFOHEADER header;
  LONG stride;
  // From calloc: a large section comes as zeroed pages from the system, never written twice.
  std::unique_ptr<BYTE[], FreeBits> bits;
};

struct BitmapTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, std::unique_ptr<Bitmap>> bitmaps;
  std::uintptr_t next_handle = 0x30000;  // handle values stay within 32 bits
};

BitmapTable& Table() {
  static auto* table = new BitmapTable;  // outlives every static object that may free one
  return *table;
}

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD) {
  if (ppvBits != nullptr) *ppvBits = nullptr;
  if (pbmi == nullptr || usage != DIB_RGB_COLORS || hSection != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& header = pbmi->bmiHeader;
  const std::int64_t height = header.biHeight;
  // The height was widened to 64 bits first, so negating the lowest LONG does not overflow.
  const std::uint64_t rows = height < 0 ? -height : height;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || rows == 0 ||
      header.biPlanes != 1 || (header.biBitCount != 24 && header.biBitCount != 32) ||
      header.biCompression != BI_RGB) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Rounds a row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, 12 bytes.
  const std::uint64_t stride =
      (std::uint64_t{static_cast<UINT>(header.biWidth)} * header.biBitCount + 31) / 32 * 4;
  // The product cannot wrap: a row is under 2^33 bytes and there are at most 2^31 rows. The limit
  // also makes stride fit the LONG it is cast to below.
  if (stride * rows > kMaxSectionBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = std::unique_ptr<Bitmap>(new (std::nothrow)
                                            Bitmap{header, static_cast<LONG>(stride), nullptr});
  if (bitmap) bitmap->bits.reset(static_cast<BYTE*>(std::calloc(stride * rows, 1)));
  if (!bitmap || !bitmap->bits) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bitmap->header.biSize = sizeof(BITMAPINFOHEADER);
  void* bits = bitmap->bits.get();
  BitmapTable& table = Table();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t handle = table.next_handle;
  try {
    table.bitmaps.emplace(handle, std::move(bitmap));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Advances only after a successful insert. Values are not reused, so a deleted handle does not
  // come to name a later bitmap.
  table.next_handle += 4;
  if (ppvBits != nullptr) *ppvBits = bits;
  return reinterpret_cast<HBITMAP>(handle);
}

BOOL DeleteObject(HGDIOBJ ho) {
  std::unique_ptr<Bitmap> bitmap;  // freed after the lock is released
  BitmapTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.bitmaps.find(reinterpret_cast<std::uintptr_t>(ho));
  if (found == table.bitmaps.end()) return FALSE;
  bitmap = std::move(found->second);
  table.bitmaps.erase(found);
  return TRUE;
}

int GetObjectW(HANDLE h, int c, LPVOID pv) {
  BitmapTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.bitmaps.find(reinterpret_cast<std::uintptr_t>(h));
  if (found == table.bitmaps.end()) return 0;
  if (pv == nullptr) return sizeof(BITMAP);
  const Bitmap& bitmap = *found->second;
  // Negating the height cannot overflow: -2^31 would mean 2^31 rows of at least 4 bytes, which
  // CreateDIBSection refuses.
  const BITMAP description{
      OBJ_BITMAP_TYPE,
      bitmap.header.biWidth,
      bitmap.header.biHeight < 0 ? -bitmap.header.biHeight : bitmap.header.biHeight,
      bitmap.stride,
      bitmap.header.biPlanes,
      bitmap.header.biBitCount,
      bitmap.bits.get()};
  if (c >= static_cast<int>(sizeof(DIBSECTION))) {
    const DIBSECTION section{description, bitmap.header, {0, 0, 0}, nullptr, 0};
    std::memcpy(pv, &section, sizeof section);
    return sizeof section;
  }
  if (c < static_cast<int>(sizeof(BITMAP))) return 0;
  std::memcpy(pv, &description, sizeof description);
  return sizeof description;
}
