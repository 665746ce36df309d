/*
 * Exercises the three bitmap calls through their public interface: one section created, described
 * and deleted, the padding of a row, and the refusals with their error codes.
 */
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace {

// A header that CreateDIBSection accepts as long as size and depth are valid, so each test varies
// only what it checks.
BITMAPINFO Header(LONG width, LONG height, WORD bits = 32) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
  return info;
}

TEST(BitmapTest, ADibSectionHasZeroedRowsItsCallerWritesAndReadsBack) {
  const BITMAPINFO info = Header(3, -2);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_LE(reinterpret_cast<std::uintptr_t>(bitmap), 0xFFFFFFFFu);
  ASSERT_NE(bits, nullptr);
  // The last byte of the section: 3 pixels of 4 bytes in 2 rows make 24 bytes, so index 23.
  EXPECT_EQ(static_cast<BYTE*>(bits)[3 * 4 * 2 - 1], 0);
  static_cast<BYTE*>(bits)[0] = 0x7F;

  DIBSECTION section{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
  EXPECT_EQ(section.dsBm.bmWidth, 3);
  EXPECT_EQ(section.dsBm.bmHeight, 2);
  EXPECT_EQ(section.dsBm.bmWidthBytes, 12);
  EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
  EXPECT_EQ(section.dsBm.bmBits, bits);
  EXPECT_EQ(section.dsBmih.biHeight, -2);  // top-down, as created
  BITMAP plain{};
  EXPECT_EQ(GetObjectW(bitmap, sizeof plain, &plain), static_cast<int>(sizeof plain));
  EXPECT_EQ(GetObjectW(bitmap, 0, nullptr), static_cast<int>(sizeof plain));

  EXPECT_TRUE(DeleteObject(bitmap));
  // The handle left the table with the first call, so both later uses fail.
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetObjectW(bitmap, sizeof plain, &plain), 0);
}

TEST(BitmapTest, A24BitRowIsPaddedToFourBytes) {
  const BITMAPINFO info = Header(5, 1, 24);
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  BITMAP plain{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof plain, &plain), static_cast<int>(sizeof plain));
  // 5 pixels of 3 bytes are 15 bytes, padded to 16.
  EXPECT_EQ(plain.bmWidthBytes, 16);
  DeleteObject(bitmap);
}

TEST(BitmapTest, SectionsItCannotMakeAreRefused) {
  struct Row {
    const char* name;
    BITMAPINFO info;
    DWORD error;
  };
  BITMAPINFO compressed = Header(2, 2);
  compressed.bmiHeader.biCompression = 3;
  // The last row asks for 65535 * 4 * 65535 bytes, about 16 GiB.
  const Row rows[] = {
      {"no width", Header(0, 2), ERROR_INVALID_PARAMETER},
      {"no height", Header(2, 0), ERROR_INVALID_PARAMETER},
      {"8 bits a pixel", Header(2, 2, 8), ERROR_INVALID_PARAMETER},
      {"bit fields", compressed, ERROR_INVALID_PARAMETER},
      {"over 1 GiB", Header(65535, -65535), ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts out non-null, so the check below shows that a refusal clears it.
    void* bits = &bits;
    // Keeps an error left by the row before from passing as this row's.
    SetLastError(0);
    EXPECT_EQ(CreateDIBSection(nullptr, &row.info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(GetLastError(), row.error);
  }
}

}  // namespace
