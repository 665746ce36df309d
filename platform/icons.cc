#include "platform/icons.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/errors.h"

namespace {

struct Icon {
  LONG width;
  LONG height;
  std::vector<BYTE> bgra;  // top-down, width * 4 bytes a row
};

struct IconTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, Icon> icons;
  std::uintptr_t next_handle = 0x40000;  // handle values stay within 32 bits
};

IconTable& Table() {
  static auto* table = new IconTable;  // outlives every static object that may destroy one
  return *table;
}

// The pixels of a 32-bit DIB section, top row first.
bool ReadBitmap(HBITMAP bitmap, Icon* icon) {
  DIBSECTION section{};
  if (GetObjectW(bitmap, sizeof section, &section) != sizeof section ||
      section.dsBm.bmBitsPixel != 32) {
    return false;
  }
  icon->width = section.dsBm.bmWidth;
  icon->height = section.dsBm.bmHeight;
  const std::size_t row = std::size_t{static_cast<DWORD>(icon->width)} * 4;
  icon->bgra.resize(row * icon->height);
  const bool top_down = section.dsBmih.biHeight < 0;
  const auto* bits = static_cast<const BYTE*>(section.dsBm.bmBits);
  for (LONG y = 0; y < icon->height; ++y) {
    const LONG source = top_down ? y : icon->height - 1 - y;
    std::memcpy(&icon->bgra[row * y], bits + std::size_t{static_cast<DWORD>(source)} * row, row);
  }
  return true;
}

}  // namespace

HICON CreateIconIndirect(PICONINFO piconinfo) {
  try {
    Icon icon;
    if (piconinfo == nullptr || !ReadBitmap(piconinfo->hbmColor, &icon)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    IconTable& table = Table();
    std::lock_guard lock(table.mutex);
    const std::uintptr_t handle = table.next_handle;
    table.icons.emplace(handle, std::move(icon));
    table.next_handle += 4;
    return reinterpret_cast<HICON>(handle);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
  if (piconinfo == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  IconTable& table = Table();
  std::lock_guard lock(table.mutex);
  const auto found = table.icons.find(reinterpret_cast<std::uintptr_t>(hIcon));
  if (found == table.icons.end()) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  const Icon& icon = found->second;
  BITMAPINFO info{};
  info.bmiHeader = {
      sizeof(BITMAPINFOHEADER), icon.width, -icon.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (colour == nullptr) return FALSE;
  std::memcpy(bits, icon.bgra.data(), icon.bgra.size());
  *piconinfo = ICONINFO{TRUE, static_cast<DWORD>(icon.width / 2),
                        static_cast<DWORD>(icon.height / 2), nullptr, colour};
  return TRUE;
}

BOOL DestroyIcon(HICON hIcon) {
  IconTable& table = Table();
  std::lock_guard lock(table.mutex);
  if (table.icons.erase(reinterpret_cast<std::uintptr_t>(hIcon)) == 0) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  return TRUE;
}
