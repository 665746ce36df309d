#include "platform/icon_files.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/icons.h"
#include "platform/testing/icon_size.h"

namespace {

TEST(IconFiles, Shell32HoldsTheFolderIconAtFourInEitherSize) {
  HICON large = nullptr, small = nullptr;
  ASSERT_EQ(SHDefExtractIconW(u"C:\\Windows\\System32\\SHELL32.dll", 4, 0, &large, &small,
                              48 | 16u << 16),
            S_OK);
  EXPECT_EQ(platform::testing::IconWidth(large), 48);
  EXPECT_EQ(platform::testing::IconWidth(small), 16);
  DestroyIcon(large);
  DestroyIcon(small);
  ASSERT_EQ(SHDefExtractIconW(u"shell32.dll", 4, 0, nullptr, &small, 32 | 16u << 16), S_OK);
  DestroyIcon(small);
}

TEST(IconFiles, OtherIndicesAndFilesGiveNoIcon) {
  HICON large = reinterpret_cast<HICON>(1), small = reinterpret_cast<HICON>(1);
  EXPECT_EQ(SHDefExtractIconW(u"shell32.dll", 999, 0, &large, &small, 32 | 16u << 16), S_FALSE);
  EXPECT_EQ(large, nullptr);
  EXPECT_EQ(small, nullptr);
  EXPECT_EQ(SHDefExtractIconW(u"Z:\\icons\\app.dll", 4, 0, &large, nullptr, 32), E_FAIL);
  EXPECT_EQ(SHDefExtractIconW(u"shell32.dll", 4, 0, &large, nullptr, 0), E_FAIL);
  EXPECT_EQ(SHDefExtractIconW(nullptr, 4, 0, &large, nullptr, 32), E_INVALIDARG);
}

}  // namespace
