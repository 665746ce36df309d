#include "platform/image_list.h"

#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/icons.h"

namespace {

TEST(SystemImageListTest, ThemeIconsHaveOneIndexAtEverySize) {
  const int folder = platform::SystemImageIndex("folder");
  ASSERT_GE(folder, 0);
  EXPECT_EQ(platform::SystemImageIndex("folder"), folder);
  EXPECT_EQ(platform::SystemImageIndex("no-such-icon-in-any-theme"), -1);

  for (const auto& [list, size] :
       {std::pair{SHIL_SMALL, 16}, std::pair{SHIL_EXTRALARGE, 48}, std::pair{SHIL_JUMBO, 256}}) {
    SCOPED_TRACE(size);
    ComPtr<IImageList> images;
    ASSERT_EQ(SHGetImageList(list, IID_PPV_ARGS(images.ReleaseAndGetAddressOf())), S_OK);
    HICON icon = nullptr;
    ASSERT_EQ(images->GetIcon(folder, ILD_IMAGE, &icon), S_OK);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ASSERT_EQ(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap), static_cast<int>(sizeof bitmap));
    EXPECT_EQ(bitmap.bmWidth, size);
    EXPECT_EQ(bitmap.bmHeight, size);
    DeleteObject(info.hbmColor);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(images->GetIcon(-1, ILD_IMAGE, &icon), E_INVALIDARG);
  }
  void* list = nullptr;
  EXPECT_EQ(SHGetImageList(5, IID_IImageList, &list), E_INVALIDARG);
}

}  // namespace
