#include <gtest/gtest.h>

#include "folder/testing/namespace_fixture.h"
#include "platform/icons.h"
#include "platform/image_list.h"
#include "platform/testing/icon_size.h"
#include "platform/text.h"

// These read the file-type database and icon theme installed on this machine.
namespace RuvuvOdorazazavOD {
namespace {

using testing::FileRecord;
using testing::FolderRecord;
using Kind = CGetIconFileAndIndexEventArgs::LocationKind;

ITEMDATA WithIcon(ITEMDATA record, std::u16string path, int index) {
  record.IconPath = std::move(path);
  record.IconIndex = index;
  return record;
}

// The width of an icon's bitmap; 0 for no icon. Destroys the icon.
LONG WidthAndDestroy(HICON icon) {
  const LONG width = platform::testing::IconWidth(icon);
  DestroyIcon(icon);
  return width;
}

class IconTest : public testing::NamespaceTest {};

TEST_F(IconTest, LocationsComeFromTheRecordTheFolderIconOrTheExtension) {
  const struct {
    const char* name;
    ITEMDATA record;
    Kind kind;
    std::u16string file;
    int index;
  } rows[] = {
      {"file with the service's icon", WithIcon(FileRecord(u"a.txt"), u"Z:\\icons\\app.ico", 7),
       Kind::kFileAndIndex, u"Z:\\icons\\app.ico", 7},
      {"folder with the service's icon", WithIcon(FolderRecord(u"docs"), u"Z:\\icons\\app.ico", 2),
       Kind::kFileAndIndex, u"Z:\\icons\\app.ico", 2},
      {"folder", FolderRecord(u"docs.txt"), Kind::kFileAndIndex, u"shell32.dll", 4},
      {"known extension", FileRecord(u"notes.TXT"), Kind::kSystemImageList, u"",
       platform::SystemImageIndex("text-x-generic")},
      {"extension the shell has no icon for", FileRecord(u"data.xyz123"), Kind::kOwnIcons, u"", -1},
      {"no extension", FileRecord(u"README"), Kind::kNoLocation, u"", 0},
  };
  const auto root = MakeRoot();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CGetIconFileAndIndexEventArgs location;
    location.Kind = Kind::kOwnIcons;  // whatever came before is replaced
    if (row.record.Attributes & SFGAO_FOLDER) {
      MakeFolder(*root, row.record)->GetIconFileAndIndex(location);
    } else {
      MakeFile(*root, row.record)->GetIconFileAndIndex(location);
    }
    EXPECT_EQ(location.Kind, row.kind);
    EXPECT_EQ(platform::Utf16ToUtf8(location.IconFile.GetString()),
              platform::Utf16ToUtf8(row.file));
    EXPECT_EQ(location.IconIndex, row.index);
  }
  ASSERT_GE(rows[3].index, 0);
}

TEST_F(IconTest, IconsOfTheExtensionFollowTheSizeRule) {
  const struct {
    UINT large, small;
    LONG large_width, small_width;
  } rows[] = {
      {32, 16, 32, 16},    // the shell's large and small icon
      {24, 10, 32, 16},    // sizes between come at the size above
      {48, 16, 48, 16},    // the extra-large list
      {200, 32, 48, 32},   // the extra-large list up to 255
      {256, 48, 256, 48},  // the jumbo list from 256
  };
  const auto root = MakeRoot();
  const auto file = MakeFile(*root, FileRecord(u"notes.txt"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.large);
    CGetIconsEventArgs icons;
    icons.LargeIconSize = row.large;
    icons.SmallIconSize = row.small;
    file->GetIcons(icons);
    EXPECT_EQ(WidthAndDestroy(icons.LargeIcon), row.large_width);
    EXPECT_EQ(WidthAndDestroy(icons.SmallIcon), row.small_width);
  }
}

TEST_F(IconTest, ItemsTheShellHasNoIconForGetNone) {
  const auto root = MakeRoot();
  for (const char16_t* name : {u"data.xyz123", u"README"}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(name));
    const auto file = MakeFile(*root, FileRecord(name));
    CGetIconsEventArgs icons;
    icons.LargeIconSize = 32;
    icons.SmallIconSize = 16;
    file->GetIcons(icons);
    EXPECT_EQ(icons.LargeIcon, nullptr);
    EXPECT_EQ(icons.SmallIcon, nullptr);
  }
}

}  // namespace
}  // namespace RuvuvOdorazazavOD
