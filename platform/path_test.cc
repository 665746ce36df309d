#include "platform/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/errors.h"
#include "platform/text.h"

namespace {

TEST(PosixMapping, WindowsPathsOnDriveZ) {
  struct Row {
    const char16_t* windows;
    std::optional<std::string> posix;
  } rows[] = {
      {u"Z:\\srv\\ws\\a\\b.txt", "/srv/ws/a/b.txt"},
      {u"z:\\srv", "/srv"},
      {u"Z:", "/"},
      {u"Z:\\", "/"},
      {u"\\srv\\ws", "/srv/ws"},  // rooted without a drive: on Z:
      {u"Z:/srv/mixed\\seps", "/srv/mixed/seps"},
      {u"a\\b", "a/b"},  // relative to the working directory
      {u"C:\\Windows", std::nullopt},
      {u"Z:relative", std::nullopt},
      {u"\\\\server\\share", std::nullopt},
      {u"\\\\?\\Z:\\srv", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.windows));
    EXPECT_EQ(platform::WindowsToPosixPath(row.windows), row.posix);
  }
}

TEST(PosixMapping, PosixPathsGainDriveZ) {
  EXPECT_EQ(platform::PosixToWindowsPath("/srv/ws/a\xC3\xA9.txt"), u"Z:\\srv\\ws\\a\u00e9.txt");
  EXPECT_EQ(platform::PosixToWindowsPath("/"), u"Z:\\");
  EXPECT_EQ(platform::PosixToWindowsPath("a/b"), u"a\\b");
  EXPECT_EQ(platform::WindowsToPosixPath(platform::PosixToWindowsPath("/srv/x")), "/srv/x");
}

TEST(PathCombine, JoinsAndResolvesDots) {
  struct Row {
    const char* name;
    const char16_t* dir;
    const char16_t* file;
    const char16_t* expected;  // null: the call fails
  } rows[] = {
      {"plain join", u"Z:\\ws", u"a.txt", u"Z:\\ws\\a.txt"},
      {"directory ends in a backslash", u"Z:\\ws\\", u"a.txt", u"Z:\\ws\\a.txt"},
      {"parent segment", u"Z:\\ws\\a", u"..\\b.txt", u"Z:\\ws\\b.txt"},
      {"parent at the end", u"Z:\\ws\\a\\b", u"..", u"Z:\\ws\\a"},
      {"current segment", u"Z:\\ws", u".\\a\\.\\b", u"Z:\\ws\\a\\b"},
      {"never above the root", u"Z:\\ws", u"..\\..\\..\\x", u"Z:\\x"},
      {"parent of the root", u"Z:\\", u"..", u"Z:\\"},
      {"dots inside names stay", u"Z:\\ws", u"a..b\\...", u"Z:\\ws\\a..b\\..."},
      {"file with a drive stands alone", u"Z:\\ws", u"C:\\x\\..\\y", u"C:\\y"},
      {"rooted file keeps the drive", u"Z:\\ws\\a", u"\\top", u"Z:\\top"},
      {"unc file stands alone", u"Z:\\ws", u"\\\\srv\\share\\a\\..\\b", u"\\\\srv\\share\\b"},
      {"unc share is a root", u"\\\\srv\\share\\a", u"..\\..", u"\\\\srv\\share\\"},
      {"null file", u"Z:\\ws\\.\\a", nullptr, u"Z:\\ws\\a"},
      {"empty file keeps the trailing backslash", u"Z:\\ws\\", u"", u"Z:\\ws\\"},
      {"null directory", nullptr, u"a\\..\\b", u"b"},
      {"both null", nullptr, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WCHAR dest[MAX_PATH] = u"garbage";
    LPWSTR answer = PathCombineW(dest, row.dir, row.file);
    if (row.expected == nullptr) {
      EXPECT_EQ(answer, nullptr);
      EXPECT_EQ(dest[0], u'\0');
    } else {
      EXPECT_EQ(answer, dest);
      EXPECT_EQ(std::u16string(dest), row.expected);
    }
  }
}

TEST(PathCombine, ResultMustFitMaxPath) {
  const std::u16string dir = u"Z:\\" + std::u16string(250, u'd');  // 253 characters
  WCHAR dest[MAX_PATH];
  // 253 + "\" + 5 = 259 characters: fits with its terminator.
  EXPECT_EQ(PathCombineW(dest, dir.c_str(), u"12345"), dest);
  EXPECT_EQ(std::u16string(dest).size(), 259u);
  // 260 characters does not.
  EXPECT_EQ(PathCombineW(dest, dir.c_str(), u"123456"), nullptr);
  EXPECT_EQ(dest[0], u'\0');
  // What counts is the canonical result.
  EXPECT_EQ(PathCombineW(dest, dir.c_str(), u"x\\..\\12345"), dest);
  // The buffer may be the directory itself.
  WCHAR in_place[MAX_PATH] = u"Z:\\ws\\a";
  EXPECT_EQ(PathCombineW(in_place, in_place, u"..\\b"), in_place);
  EXPECT_EQ(std::u16string(in_place), u"Z:\\ws\\b");
}

TEST(PathParts, FileNameAndExtension) {
  struct Row {
    const char16_t* path;
    const char16_t* file_name;
    const char16_t* extension;
  } rows[] = {
      {u"Z:\\a\\b.txt", u"b.txt", u".txt"},
      {u"Z:\\a\\{0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}.so",
       u"{0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}.so", u".so"},
      {u"Z:\\a\\dir\\", u"dir\\", u""},
      {u"Z:\\a.b\\c", u"c", u""},
      {u"Z:\\a\\archive.tar.gz", u"archive.tar.gz", u".gz"},
      {u"Z:\\a\\name.with space", u"name.with space", u""},
      {u"Z:file.txt", u"file.txt", u".txt"},
      {u"plain", u"plain", u""},
      {u"", u"", u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.path));
    EXPECT_EQ(std::u16string(PathFindFileNameW(row.path)), row.file_name);
    EXPECT_EQ(std::u16string(PathFindExtensionW(row.path)), row.extension);
  }
  EXPECT_EQ(PathFindFileNameW(nullptr), nullptr);
  EXPECT_EQ(PathFindExtensionW(nullptr), nullptr);

  WCHAR path[] = u"Z:\\m\\{0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}.dll";
  PathRemoveExtensionW(path);
  EXPECT_EQ(std::u16string(PathFindFileNameW(path)), u"{0F9ED8B2-EC5D-488E-8293-637B2C6D66BE}");
}

TEST(PathParts, RelativeAndAppend) {
  EXPECT_FALSE(PathIsRelativeW(u"Z:\\a"));
  EXPECT_FALSE(PathIsRelativeW(u"\\a"));
  EXPECT_FALSE(PathIsRelativeW(u"\\\\srv\\share"));
  EXPECT_TRUE(PathIsRelativeW(u"a\\b"));
  EXPECT_TRUE(PathIsRelativeW(nullptr));

  WCHAR path[MAX_PATH] = u"Z:\\ws";
  EXPECT_TRUE(PathAppendW(path, u"\\a\\..\\b"));
  EXPECT_EQ(std::u16string(path), u"Z:\\ws\\b");
  std::u16string too_long(300, u'x');
  EXPECT_FALSE(PathAppendW(path, too_long.c_str()));
  EXPECT_EQ(std::u16string(path), u"Z:\\ws\\b");
}

TEST(FullPath, ResolvesAgainstTheWorkingDirectory) {
  std::u16string cwd = platform::PosixToWindowsPath(std::filesystem::current_path().string());
  WCHAR buffer[1024];
  LPWSTR file_part = nullptr;
  DWORD length = GetFullPathNameW(u"sub/..\\name.txt", 1024, buffer, &file_part);
  EXPECT_EQ(std::u16string(buffer, length), cwd + u"\\name.txt");
  EXPECT_EQ(std::u16string(file_part), u"name.txt");

  EXPECT_EQ(GetFullPathNameW(u"\\srv\\.\\x", 1024, buffer, nullptr), 8u);
  EXPECT_EQ(std::u16string(buffer), u"Z:\\srv\\x");
  EXPECT_EQ(GetFullPathNameW(u"C:\\a\\..\\b", 4, buffer, nullptr), 5u);  // the size needed
  EXPECT_EQ(GetFullPathNameW(u"", 1024, buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(FileSystem, TempPathAndAttributes) {
  WCHAR temp[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, temp);
  ASSERT_GT(length, 3u);
  EXPECT_EQ(temp[length - 1], u'\\');
  EXPECT_EQ(GetTempPathW(2, temp), length + 1);

  auto dir =
      std::filesystem::temp_directory_path() / ("tarn-path-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / ".hidden");
  std::ofstream(dir / "file.txt") << "x";
  std::filesystem::create_symlink(dir / "file.txt", dir / "link");
  auto attributes = [&](const std::string& name) {
    return GetFileAttributesW(platform::PosixToWindowsPath((dir / name).string()).c_str());
  };
  EXPECT_EQ(attributes(""), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(attributes(".hidden"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(attributes("file.txt"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(attributes("link"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(attributes("missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows"), INVALID_FILE_ATTRIBUTES);
  std::filesystem::remove_all(dir);
}

}  // namespace
