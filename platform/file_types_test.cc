/*
 * Checks type names, perceived types, icon names and icons against the MIME database and icon
 * theme of the machine. Most cases pass a bare extension or a name with given attributes, so no
 * file has to exist; one test makes a real folder to show when the disk decides instead. The
 * expected image list indexes are looked up at run time, because they are not fixed numbers.
 */
#include "platform/file_types.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/file_attributes.h"
#include "platform/icons.h"
#include "platform/image_list.h"
#include "platform/path.h"
#include "platform/testing/icon_size.h"
#include "platform/text.h"

// These read the database installed on this machine (the project's install step installs it).
namespace {

// Returns "failed" when the call answers 0, so a failure shows up as a plain mismatch of strings.
// The default flag judges by name and given attributes; passing 0 for flags makes the call examine
// the file and ignore the attributes argument.
std::string TypeName(const char16_t* path, DWORD attributes, UINT flags = SHGFI_USEFILEATTRIBUTES) {
  SHFILEINFOW info{};
  if (SHGetFileInfoW(path, attributes, &info, sizeof info, SHGFI_TYPENAME | flags) == 0)
    return "failed";
  return platform::Utf16ToUtf8(info.szTypeName);
}

TEST(FileTypes, TypeNamesComeFromTheDatabase) {
  // The folder attribute wins over any extension, so ".txt" with it is "Folder". An unknown
  // extension is built into a name: ".xyz123" loses its dot, is put in capitals and gets " File".
  // Without an extension only "File" is left.
  const struct {
    const char16_t* path;
    DWORD attributes;
    const char* name;
  } rows[] = {
      {u".txt", 0, "Plain text document"},
      {u"Z:\\work\\notes.Txt", FILE_ATTRIBUTE_NORMAL, "Plain text document"},
      {u".png", 0, "PNG image"},
      {u"archive.zip", 0, "Zip archive"},
      {u".txt", FILE_ATTRIBUTE_DIRECTORY, "Folder"},
      {u"a folder", FILE_ATTRIBUTE_DIRECTORY, "Folder"},
      {u".xyz123", 0, "XYZ123 File"},
      {u"readme", 0, "File"},
      {u"", 0, "File"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.path));
    EXPECT_EQ(TypeName(row.path, row.attributes), row.name);
  }
}

TEST(FileTypes, WithoutGivenAttributesTheFileCounts) {
  // A folder whose name ends in .png, so that its name and its real kind give different answers.
  const auto folder = std::filesystem::path(testing::TempDir()) /
                      ("file_types_test-" + std::to_string(getpid()) + ".png");
  std::filesystem::create_directories(folder);
  const std::u16string path = platform::PosixToWindowsPath(folder.string());
  // The 0 passed as attributes is replaced by the folder's own, and the extension no longer
  // matters.
  EXPECT_EQ(TypeName(path.c_str(), 0, 0), "Folder");
  std::filesystem::remove(folder);
  EXPECT_EQ(TypeName(path.c_str(), 0, 0), "failed");  // gone
  EXPECT_EQ(TypeName(path.c_str(), 0), "PNG image");  // as a name only

  SHFILEINFOW info{};
  EXPECT_EQ(SHGetFileInfoW(u".txt", 0, &info, sizeof info - 1, SHGFI_TYPENAME), 0u);
  EXPECT_EQ(SHGetFileInfoW(u".txt", 0, nullptr, sizeof info, SHGFI_TYPENAME), 0u);
  EXPECT_EQ(SHGetFileInfoW(u".txt", 0, &info, sizeof info, SHGFI_EXETYPE), 0u);
}

// Each known extension gives S_OK, even ".ttf", whose type belongs to no perceived kind and so has
// no name.
TEST(FileTypes, PerceivedTypesFollowTheKindOfType) {
  const struct {
    const char16_t* extension;
    PERCEIVED type;
    const char16_t* name;  // null for none
  } rows[] = {
      {u".txt", PERCEIVED_TYPE_TEXT, u"text"},
      {u".JSON", PERCEIVED_TYPE_TEXT, u"text"},
      {u".png", PERCEIVED_TYPE_IMAGE, u"image"},
      {u".mp3", PERCEIVED_TYPE_AUDIO, u"audio"},
      {u".mkv", PERCEIVED_TYPE_VIDEO, u"video"},
      {u".zip", PERCEIVED_TYPE_COMPRESSED, u"compressed"},
      {u".pdf", PERCEIVED_TYPE_DOCUMENT, u"document"},
      {u".exe", PERCEIVED_TYPE_APPLICATION, u"application"},
      {u".ttf", PERCEIVED_TYPE_UNSPECIFIED, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.extension));
    // Start values that no row expects, so outputs the call left untouched would fail the checks.
    PERCEIVED type = PERCEIVED_TYPE_UNKNOWN;
    PERCEIVEDFLAG flag = 0;
    PWSTR name = nullptr;
    ASSERT_EQ(AssocGetPerceivedType(row.extension, &type, &flag, &name), S_OK);
    EXPECT_EQ(type, row.type);
    EXPECT_EQ(flag, PERCEIVEDFLAG_SOFTCODED);
    if (row.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(std::u16string(name), row.name);
    }
    // The name is the caller's to free; CoTaskMemFree accepts the null of the ".ttf" row.
    CoTaskMemFree(name);
  }

  // Starts as a real type, so the check for PERCEIVED_TYPE_UNSPECIFIED proves that a failing call
  // clears it.
  PERCEIVED type = PERCEIVED_TYPE_TEXT;
  PERCEIVEDFLAG flag = 0;
  EXPECT_EQ(AssocGetPerceivedType(u".xyz123", &type, &flag, nullptr),
            HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION));
  EXPECT_EQ(type, PERCEIVED_TYPE_UNSPECIFIED);
  EXPECT_EQ(AssocGetPerceivedType(u"txt", &type, &flag, nullptr), E_INVALIDARG);
  // A lone dot passes the check for a leading dot but leaves an empty extension, which counts as
  // unknown and not as a bad argument.
  EXPECT_EQ(AssocGetPerceivedType(u".", &type, &flag, nullptr),
            HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION));
}

TEST(FileTypes, IconNamesOfATypeAndOfAFolder) {
  // The capitals show that the lookup does not depend on the case of the extension.
  auto png = platform::FileTypeIcons(u"photo.PNG", FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->icon, "image-png");
  EXPECT_EQ(png->generic_icon, "image-x-generic");
  auto folder = platform::FileTypeIcons(u"photos", FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->generic_icon, "folder");
  EXPECT_FALSE(platform::FileTypeIcons(u".xyz123", 0).has_value());
}

TEST(FileTypes, TypeIconsAreTheThemesInTheSystemImageList) {
  // Asks for the index without SHGFI_ICON, so no icon is made, hIcon stays null and there is
  // nothing to destroy.
  constexpr UINT kIndex = SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SHELLICONSIZE;
  const struct {
    const char16_t* path;
    DWORD attributes;
    int index;  // -1: none, and the call fails
  } rows[] = {
      {u".png", FILE_ATTRIBUTE_NORMAL, platform::SystemImageIndex("image-x-generic")},
      {u"Z:\\photos\\a.PNG", FILE_ATTRIBUTE_NORMAL, platform::SystemImageIndex("image-x-generic")},
      {u".txt", FILE_ATTRIBUTE_NORMAL, platform::SystemImageIndex("text-x-generic")},
      // The theme has the type's own icon here, before the generic "folder".
      {u"photos", FILE_ATTRIBUTE_DIRECTORY, platform::SystemImageIndex("inode-directory")},
      {u".xyz123", FILE_ATTRIBUTE_NORMAL, -1},
      {u"readme", FILE_ATTRIBUTE_NORMAL, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.path));
    SHFILEINFOW info{};
    // The call must succeed exactly when an index is expected; on failure iIcon still reports -1.
    EXPECT_EQ(SHGetFileInfoW(row.path, row.attributes, &info, sizeof info, kIndex) != 0,
              row.index >= 0);
    EXPECT_EQ(info.iIcon, row.index);
    EXPECT_EQ(info.hIcon, nullptr);
  }
  // Without a theme both sides of the comparisons above could be -1 and agree; this makes sure
  // that a real icon was found.
  ASSERT_GE(rows[0].index, 0);
}

TEST(FileTypes, TypeIconsComeAtTheShellsSmallAndLargeSize) {
  // SHGFI_LARGEICON is 0 and adds no bit, so the large size is what comes when SHGFI_SMALLICON is
  // absent.
  for (const auto& [flags, width] : {std::pair{SHGFI_SMALLICON, 16}, {SHGFI_LARGEICON, 32}}) {
    SCOPED_TRACE(width);
    SHFILEINFOW info{};
    ASSERT_NE(SHGetFileInfoW(u".txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                             SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_SHELLICONSIZE | flags),
              0u);
    EXPECT_EQ(info.iIcon, platform::SystemImageIndex("text-x-generic"));
    EXPECT_EQ(platform::testing::IconWidth(info.hIcon), width);
    // Each successful SHGFI_ICON call hands over a new icon, so it is destroyed in every round.
    EXPECT_TRUE(DestroyIcon(info.hIcon));
  }
  SHFILEINFOW info{};
  // An unknown type has no index, and the call ends before it makes an icon.
  EXPECT_EQ(SHGetFileInfoW(u".xyz123", 0, &info, sizeof info, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES),
            0u);
  EXPECT_EQ(info.hIcon, nullptr);
}

}  // namespace
